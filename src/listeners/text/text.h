// The text listing family: the listing itself, its hex dumps and the
// listing's words for problems and alarms, which other families quote.
#pragma once

#include "listeners/text/hex_dump.h"
#include "listeners/text/listing_words.h"
#include "listeners/text/text_listing.h"
