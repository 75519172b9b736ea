// The content family: what a disk holds, whatever the container's layout.
// The summary of an image (block digests, track records, metadata and
// layout), which the content listener fills in its one reading; the canonical
// form, which turns it into the content digest; the comparison, which sets
// two images side by side. Its report
// is written at the edge, in src/writers/comparison/.
#pragma once

#include "content/block_views.h"
#include "content/canonical_form.h"
#include "content/content_comparison.h"
#include "content/content_summary.h"
#include "content/form_comparison.h"
