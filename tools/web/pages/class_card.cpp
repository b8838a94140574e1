/*
 * Builds what a class needs to hand its code to children: an address carrying the code, that
 * address as a QR image, and the HTML pages that show, replace and print it. The functions keep no
 * state and return finished strings, so the caller fetches the code, makes the address and passes
 * both on. The card page only links to the QR image, which is served as a separate answer.
 */
#include "web/pages/class_card.h"

#include <qrencode.h>

#include <memory>

#include "common/html_text.h"
#include "web/protocol/request_checks.h"

namespace tolvane {

std::optional<std::string> classCodeAddress(std::string_view host, bool tls, std::string_view base,
                                            const ClassCode& code)
{
    // The origin comes from the request's own host, so the card shows the name the teacher's
    // browser used; without a valid one there is no address to build.
    const std::optional<std::string> origin = pageOrigin(host, tls);
    if (!origin) return std::nullopt;
    return *origin + std::string(base) + "/#code=" + code.shown();
}

std::string qrCodeSvg(std::string_view text)
{
    constexpr int Quiet = 4;
    // The library reads up to a terminating NUL, which a string_view does not promise.
    const std::string copy(text);
    // Version 0 lets the library pick the smallest symbol that fits. Byte mode with case
    // sensitivity on keeps lower-case letters as they are. The deleter frees the symbol on each
    // way out.
    const std::unique_ptr<QRcode, void (*)(QRcode*)> qr(
        QRcode_encodeString(copy.c_str(), 0, QR_ECLEVEL_M, QR_MODE_8, 1), QRcode_free);
    if (!qr) return {};
    const int width = qr->width;
    // The margin counts on both sides: a symbol 21 modules wide gives a side of 29.
    const std::string side = std::to_string(width + 2 * Quiet);
    std::string path;
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width;) {
            // Modules lie row after row, one byte each, and only the lowest bit says dark or
            // light; the others must be masked off.
            if ((qr->data[y * width + x] & 1) == 0) {
                ++x;
                continue;
            }
            // A run of dark modules on a row is one rectangle of the path.
            int run = 1;
            while (x + run < width && (qr->data[y * width + x + run] & 1) != 0) ++run;
            // Three dark modules from x = 0 on row 0 become "M4 4h3v1h-3z": right 3, down 1, back
            // 3, closed. One rectangle for each run keeps the path short.
            path += "M" + std::to_string(x + Quiet) + " " + std::to_string(y + Quiet) + "h" + std::to_string(run) +
                    "v1h-" + std::to_string(run) + "z";
            x += run;
        }
    }
    // One module is one unit of the viewBox, while the "0" written after the side makes the image
    // ten times that in pixels: 29 units, 290 pixels.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
           side + " " + side + "\" width=\"" + side + "0\" height=\"" + side +
           "0\" shape-rendering=\"crispEdges\"><rect width=\"" + side + "\" height=\"" + side +
           "\" fill=\"#fff\"/><path fill=\"#000\" d=\"" + path + "\"/></svg>\n";
}

std::string classCodePage(const DeskFrame& frame, const ClassCode& code)
{
    const std::string base = htmlEscaped(frame.base) + "/teacher/";
    return deskHead(frame, "class code") + "<h1>Class code</h1>\n<p class=\"class-code\">" + code.shown() +
           "</p>\n<p class=\"note\">Children type this code on the class code page, or open the address on the "
           "card.</p>\n<p><a class=\"button\" href=\"" +
           base + "card\">The card to print</a> <a class=\"button quiet\" href=\"" + base +
           "code/new\">New code</a></p>\n" + deskFoot(frame);
}

std::string newCodeQuestion(const DeskFrame& frame, const ClassCode& code)
{
    // Showing this page changes nothing: only the form's POST asks for a new code, and Cancel is a
    // plain link back.
    return deskHead(frame, "new code") + "<h1>A new class code?</h1>\n<p>The code now is <strong>" + code.shown() +
           "</strong>. Once it is new, this one lets no one in: every child needs the new code (or the new card) "
           "to start a game. Games being played go on.</p>\n" +
           postForm(frame, "code/new", {}, "Make a new code", "danger") + " <a class=\"cancel\" href=\"" +
           htmlEscaped(frame.base) + "/teacher/code\">Cancel</a>\n" + deskFoot(frame);
}

std::string newCodeMade(const DeskFrame& frame, const ClassCode& code)
{
    return deskHead(frame, "new code") + "<h1>Done</h1>\n<p class=\"done\">Done: the class code is now</p>\n"
           "<p class=\"class-code\">" + code.shown() + "</p>\n<p><a class=\"button\" href=\"" +
           htmlEscaped(frame.base) + "/teacher/card\">The card to print</a></p>\n" + deskFoot(frame);
}

std::string classCardPage(const DeskFrame& frame, std::string_view cardStyleSheet, const ClassCode& code,
                          std::string_view address, std::string_view qrImage)
{
    // The fragment is the code again; the card shows the address a child types without it.
    const std::string_view typed = address.substr(0, address.find('#'));
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta name=\"referrer\" content=\"same-origin\">\n<title>Tolvane: class card</title>\n"
           "<link rel=\"stylesheet\" href=\"" +
           htmlEscaped(frame.styleSheet) + "\">\n<link rel=\"stylesheet\" href=\"" + htmlEscaped(cardStyleSheet) +
           "\">\n</head>\n<body class=\"card-page\">\n<p class=\"screen-only\"><a href=\"" + htmlEscaped(frame.base) +
           "/teacher/code\">Back</a> &middot; Print this page for the class (the buttons and this line are left "
           "out).</p>\n<article class=\"card\">\n<h1>Tolvane</h1>\n<p class=\"card-lead\">Class " +
           htmlEscaped(frame.className) + ": scan this code</p>\n<img class=\"card-qr\" src=\"" +
           htmlEscaped(qrImage) +
           "\" alt=\"QR code of the address with the class code\">\n<p class=\"card-lead\">or open</p>\n"
           "<p class=\"card-address\">" +
           htmlEscaped(typed) + "</p>\n<p class=\"card-lead\">and type the class code</p>\n<p class=\"card-code\">" +
           code.shown() + "</p>\n<p class=\"card-lead\">then press Play.</p>\n</article>\n</body>\n</html>\n";
}

}  // namespace tolvane
