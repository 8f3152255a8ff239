// quillon-pdftext FILE: writes the marked text of a PDF's pages to standard
// output. It runs as its own process because PDF parsing is the most
// attackable code Quillon runs: the program starting it caps its address
// space and its time, and a crash here cannot take the program down.

#include "pdftext/PdfTextProtocol.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

namespace {

using namespace quillon::pdftext;

// Unicode White_Space: what "whitespace and line breaks" means at the ends of
// a page's text.
bool isWhiteSpace(unsigned short c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

poppler::ustring trimmed(const poppler::ustring& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isWhiteSpace(text[begin]))
        ++begin;
    while (end > begin && isWhiteSpace(text[end - 1]))
        --end;
    poppler::ustring result;
    result.assign(text, begin, end - begin);
    return result;
}

// Damaged files make the library report every syntax error it meets; nobody
// reads them, and a flood of them only costs time.
void ignoreMessage(const std::string&, void*) {}

[[noreturn]] void outOfMemory() {
    static const char message[] = "quillon-pdftext: Out of memory\n";
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, message, sizeof message - 1);
    ::_exit(exitOutOfMemory);
}

int extract(const char* path) {
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
    if (!document)
        return exitUnreadable;
    if (document->is_locked())
        return exitNeedsPassword;

    std::string out;
    const int pageCount = document->pages();
    for (int i = 0; i < pageCount; ++i) {
        // A looped or broken page tree gives null pages; the others still read.
        std::unique_ptr<poppler::page> page(document->create_page(i));
        if (!page)
            continue;
        const poppler::ustring text =
            trimmed(page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout));
        if (text.empty())
            continue;
        if (!out.empty())
            out += "\n\n";
        out += "--- Slide " + std::to_string(i + 1) + " ---\n";
        const poppler::byte_array utf8 = text.to_utf8();
        out.append(utf8.data(), utf8.size());
    }
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
        return exitWriteFailed;
    return exitOk;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: quillon-pdftext FILE\n", stderr);
        return exitUsage;
    }
    std::set_new_handler(outOfMemory);
    poppler::set_debug_error_function(ignoreMessage, nullptr);
    try {
        return extract(argv[1]);
    } catch (const std::bad_alloc&) {
        outOfMemory();
    } catch (...) {
        return exitUnreadable;
    }
}
