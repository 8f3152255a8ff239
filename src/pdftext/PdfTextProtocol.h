#pragma once

// How quillon-pdftext reports to the program that started it. On success the
// marked page text is on standard output, UTF-8; on failure an exit status
// below says why. A crash or a kill shows as a signal instead.

namespace quillon::pdftext {

constexpr int exitOk = 0;
constexpr int exitUsage = 64;
constexpr int exitUnreadable = 65;
constexpr int exitNeedsPassword = 66;
// The address-space limit was reached: the file asks for more than any deck of
// slides needs, which is what a decompression bomb looks like.
constexpr int exitOutOfMemory = 67;
constexpr int exitWriteFailed = 68;

// What the PDF library prints before aborting when an allocation fails.
constexpr const char* outOfMemoryMarker = "Out of memory";

} // namespace quillon::pdftext
