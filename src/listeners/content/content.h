// The content family: what a disk holds, whatever the container's layout.
// The content listener sums an image up in its one reading (block digests,
// track records, metadata and layout); the canonical form turns that into the
// content digest; the comparison sets two images side by side. Its report
// is written at the edge, in src/reports/comparison/.
#pragma once

#include "listeners/content/block_views.h"
#include "listeners/content/canonical_form.h"
#include "listeners/content/content_comparison.h"
#include "listeners/content/content_listener.h"
#include "listeners/content/content_summary.h"
#include "listeners/content/form_comparison.h"
