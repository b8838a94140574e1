#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "web/pages/teacher_desk.h"
#include "web/state/class_code.h"

namespace tolvane {

// The address a child opens, with the code in its fragment, which a browser never sends
// to a server: "http://host/base/#code=KQ7M-4XPD". None when the Host header is no host.
std::optional<std::string> classCodeAddress(std::string_view host, bool tls, std::string_view base,
                                            const ClassCode& code);

// A QR code of the text as an SVG image: black modules on white, with the quiet zone
// around it. Empty when the text is too long for any QR code.
std::string qrCodeSvg(std::string_view text);

// The teacher's page of the class code: the code, the card and "New code".
std::string classCodePage(const DeskFrame& frame, const ClassCode& code);
// The question before a new code, with the form that makes it.
std::string newCodeQuestion(const DeskFrame& frame, const ClassCode& code);
// What a new code did.
std::string newCodeMade(const DeskFrame& frame, const ClassCode& code);
// The card to print: the code in large type, the address to open, and its QR code, the
// image at `qrImage`.
std::string classCardPage(const DeskFrame& frame, std::string_view cardStyleSheet, const ClassCode& code,
                          std::string_view address, std::string_view qrImage);

}  // namespace tolvane
