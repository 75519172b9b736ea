/*
 * Gathers one descriptor's words and stream elements in the order the listener calls deliver them;
 * clear() has to run between two descriptors, or the elements and the problem mark of the last
 * carry over.
 */
#include "content/block_views.h"

namespace disklens {

void BlockViews::descriptor(const DescriptorSummary& descriptor)
{
    read_ = true;
    fields_ = descriptor.fields;
    sizesForm_ = descriptor.sizesForm;
}

void BlockViews::gapElement(const GapElement& element)
{
    elements_.push_back(contentOf(element));
}

void BlockViews::dataElement(const DataElement& element)
{
    elements_.push_back(contentOf(element));
}

void BlockViews::problem(const Problem&)
{
    incomplete_ = true;
}

void BlockViews::clear()
{
    read_ = false;
    fields_ = {};
    sizesForm_ = false;
    elements_.clear();
    incomplete_ = false;
}

}  // namespace disklens
