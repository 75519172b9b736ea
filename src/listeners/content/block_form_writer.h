// Writes the canonical form of the descriptors and elements of one data
// block that a walk reports to it: --diff has a block's form written so from
// its bytes, only where two images' blocks of a track are not the same bytes.
#pragma once

#include "common/listener.h"
#include "content/canonical_form.h"

namespace disklens {

class BlockFormWriter final : public Listener {
public:
    BlockFormWriter(FormHasher& form, bool fuzzyPayloads) : form_(form), fuzzyPayloads_(fuzzyPayloads) {}

    RunOptions needs() const override { return {.dumpData = true, .dumpImages = true}; }
    // It never halts: the walk need not ask within a block's streams.
    static constexpr bool haltsWithinStreams = false;
    void descriptor(const DescriptorSummary& descriptor) override
    {
        writeDescriptorForm(form_, descriptor.fields, descriptor.sizesForm);
    }
    void gapElement(const GapElement& element) override { writeElementForm(form_, contentOf(element), fuzzyPayloads_); }
    void dataElement(const DataElement& element) override
    {
        writeElementForm(form_, contentOf(element), fuzzyPayloads_);
    }

private:
    FormHasher& form_;
    bool fuzzyPayloads_;
};

}  // namespace disklens
