// Writes the canonical form of the descriptors and elements of one data
// block as a walk over it reports them (decoders/trackdata/block_walk.h,
// which takes it as its receiver): --diff has a block's form written so from
// its bytes, only where two images' blocks of a track are not the same bytes.
// It is no Listener, and so has no table of virtual calls to set up when the
// tool starts: the walk's problems go to the run's listener.
#pragma once

#include "common/listener.h"
#include "content/canonical_form.h"

namespace disklens {

class BlockFormWriter {
public:
    BlockFormWriter(FormHasher& form, bool fuzzyPayloads) : form_(form), fuzzyPayloads_(fuzzyPayloads) {}

    static constexpr bool haltsWithinStreams = false;
    bool halted() const { return false; }
    void descriptor(const DescriptorSummary& descriptor)
    {
        writeDescriptorForm(form_, descriptor.fields, descriptor.sizesForm);
    }
    void gapStream(const GapStreamStart&) {}
    void gapElement(const GapElement& element) { writeElementForm(form_, contentOf(element), fuzzyPayloads_); }
    void gapStreamEnd(const GapStreamEnd&) {}
    void dataStream(const DataStreamStart&) {}
    void dataElement(const DataElement& element) { writeElementForm(form_, contentOf(element), fuzzyPayloads_); }
    void dataStreamEnd() {}
    void alarm(const Alarm&) {}

private:
    FormHasher& form_;
    bool fuzzyPayloads_;
};

}  // namespace disklens
