// A run of the disk model alone, as every check and picture makes: the walk
// over each block's descriptors and streams is compiled for the model, so
// that its calls for every descriptor and element are direct and inlined,
// not one virtual call each.
#include "decoders/trackdata/block_walk.h"
#include "driver/driver.h"
#include "model/disk_model.h"

namespace disklens {
namespace {

void walkForModel(Run& run, std::span<std::uint8_t> block, std::uint32_t count, std::uint64_t blockStart)
{
    walkDescriptors(static_cast<DiskModel&>(run.listener), run, block, count, blockStart);
}

}  // namespace

void runListing(ImageInput& input, std::string_view path, DiskModel& model)
{
    Run run{model, model.needs()};
    run.descriptorWalk = walkForModel;
    runListing(input, path, run);
}

}  // namespace disklens
