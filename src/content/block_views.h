// One block descriptor of a data block read again, with the elements of its
// streams as content: what --diff compares, descriptor by descriptor, to say
// where two blocks of different digests first differ. The payloads lie in
// the block read, which must outlive the views.
#pragma once

#include "common/listener.h"
#include "content/canonical_form.h"

#include <cstddef>
#include <vector>

namespace disklens {

class BlockViews final : public Listener {
public:
    // Enough for any real block; a hostile one stops being gathered here.
    static constexpr std::size_t mostElements = std::size_t{1} << 16;

    RunOptions needs() const override { return {.dumpData = true, .dumpImages = true}; }
    bool halted() const override { return elements_.size() >= mostElements; }
    void descriptor(const DescriptorSummary& descriptor) override;
    void gapElement(const GapElement& element) override;
    void dataElement(const DataElement& element) override;
    void problem(const Problem& problem) override;

    // Forgets the descriptor, for the next one.
    void clear();

    bool read() const { return read_; }
    const BlockDescriptor& fields() const { return fields_; }
    bool sizesForm() const { return sizesForm_; }
    const std::vector<ElementContent>& elements() const { return elements_; }
    // Its streams were not all gathered: cut by a problem or by mostElements.
    bool incomplete() const { return incomplete_ || halted(); }

private:
    bool read_ = false;
    BlockDescriptor fields_{};
    bool sizesForm_ = false;
    std::vector<ElementContent> elements_;
    bool incomplete_ = false;
};

}  // namespace disklens
