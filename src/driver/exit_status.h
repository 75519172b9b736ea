// The exit statuses, in one place: scripts rely on them, so they stay as they are.
#pragma once

namespace disklens {

// Every mode.
constexpr int statusSuccess = 0;     // listed, shown, checked sound
constexpr int statusUsageError = 1;  // an unknown option, a missing path, options that cannot go together (--diff: 2)
constexpr int statusFileError = 2;   // a file could not be opened, read or written, or would be an image written over

// --check.
constexpr int statusAllSound = statusSuccess;  // every image is OK or NOTES
constexpr int statusReportNotWritten = statusFileError;
constexpr int statusDamaged = 3;     // an image is DAMAGED (or, with --strict, has NOTES), none UNREADABLE
constexpr int statusUnreadable = 4;  // an image is UNREADABLE
// --against, in place of statusAllSound: an image of the earlier check is gone, or its bytes changed.
constexpr int statusChangedSince = 5;
// --profile, in place of statusAllSound: an image breaks the profile (damage, and what --against
// finds gone or changed, win over it).
constexpr int statusProfileBroken = 6;

// --diff, as cmp and diff give them: 1 means "different" and nothing else.
constexpr int statusSameContent = 0;  // IDENTICAL or SAME
constexpr int statusDifferent = 1;    // DIFFERENT
constexpr int statusDiffTrouble = 2;  // an image that cannot be read, a report not written, a usage error

}  // namespace disklens
