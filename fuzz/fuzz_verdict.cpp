// The verdict of --check against the rules of damage, read from the records'
// framing without the tool's decoders (tools/checks/damage_rules.h), in both
// directions; and the track model of --tracks and --map, which must call an
// image damaged exactly when the check calls it DAMAGED or UNREADABLE (both
// from one reading by the one model, as every mode judges). The options and
// parameter bytes of the input are not used: a check reads every image as
// -d -i do.
#include "checks/damage_rules.h"
#include "target_failure.h"
#include "tool_runs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static fuzzing::Listed listing;
    const std::span<const std::uint8_t> image = vqdbuild::parseFuzzInput({data, size}).image;
    const fuzzing::Judgement judgement = fuzzing::judgeImage(image);
    const std::string& verdict = judgement.verdict;
    fuzzing::listAsChecked(image, listing);
    // Both disagreements, when there are two, so that a finding tells all it breaks.
    std::string problems = vqdbuild::verdictByRulesProblem(image, listing.text, verdict);
    if (!problems.empty())
        problems = "rules: " + problems;
    if (judgement.modelDamaged != (verdict == "DAMAGED" || verdict == "UNREADABLE"))
        problems += std::string(problems.empty() ? "" : "; ") + "track model: --tracks says " +
                    (judgement.modelDamaged ? "damaged" : "not damaged") + ", --check says " + verdict;
    if (!problems.empty())
        fuzzing::fail("fuzz_verdict", problems);
    return 0;
}
