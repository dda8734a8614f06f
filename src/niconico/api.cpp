// The reason a NicoNico answer gives for a refusal.
#include "niconico/api.hpp"

#include <climits>
#include <string>

#include "core/call_report.hpp"
#include "core/text.hpp"
#include "parse/xml_reader.hpp"
#include "vendrel.h"

namespace vendrel::niconico {

void NoteRefusal(std::string_view body) {
    // Read as the values are: 8-bit bytes blanked, so that the report holds plain text.
    std::string text(body);
    if (!text.empty() && text.size() <= static_cast<std::size_t>(INT_MAX)) {
        BlankHighBytes(text.data(), static_cast<int>(text.size()));
    }
    const XmlAnswer answer(text);
    const XmlElement* error = XmlChild(answer.document(), "error");
    if (!error) return;
    const XmlElement* code = XmlChild(error, "code");
    const XmlElement* description = XmlChild(error, "description");
    report::ServiceError(code ? code->text : "", description ? description->text : "");
}

int NoteRefusal(const Answer& answer, int result) {
    if (result != ResultOk && answer.Completed()) NoteRefusal(answer.body());
    return result;
}

}  // namespace vendrel::niconico
