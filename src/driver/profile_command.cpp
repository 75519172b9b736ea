// --profile-of: the image read once into the disk model, and a profile it
// passes written to standard output; a DAMAGED or UNREADABLE image gets its
// verdict's status and no profile, since what it holds is not what a good
// disk of its kind holds.
#include "common/format.h"
#include "common/printable.h"
#include "common/verdict_words.h"
#include "driver/driver.h"
#include "driver/exit_status.h"
#include "driver/modes.h"
#include "model/profile_judgement.h"
#include "writers/profile/profile_of.h"

#include <string>

namespace disklens {
namespace {

// The name a profile takes when none is given: the image's file name, without its folders.
std::string fileNameOf(std::string_view path)
{
    const std::size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

int writeProfileOf(const Command& command, const StandardStreams& streams)
{
    const std::string name = command.paths.size() > 1 ? command.paths[1] : fileNameOf(command.paths[0]);
    int verdictStatus = statusSuccess;
    const int status = runOnImage(
        {.mode = Mode::profileOf,
         .imagePath = command.paths[0],
         .outputPath = nullptr,
         .outputIsOperand = false,
         .outputKind = OutputKind::text},
        [&](ImageInput& input, std::string_view path, Output& out, Output&) {
            DiskModel model;
            runListing(input, path, model);
            const ImageVerdict& verdict = model.disk().verdict;
            if (verdict.verdict == Verdict::ok || verdict.verdict == Verdict::notes) {
                writeProfileOf(out, profileFactsOf(model.disk()), name);
                return;
            }
            verdictStatus = verdict.verdict == Verdict::damaged ? statusDamaged : statusUnreadable;
            print<"No profile made of '%s': it is %s, and a profile is made of a good image\n">(
                streams.diagnostics, std::string_view(printablePath(path)), wordOf(verdict.verdict));
        },
        streams);
    return status != statusSuccess ? status : verdictStatus;
}

}  // namespace disklens
