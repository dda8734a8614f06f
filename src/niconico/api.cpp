// The answers NicoNico gives, made ready for the XML reader, and the reason they give for a
// refusal.
#include "niconico/api.hpp"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "core/call_report.hpp"
#include "core/text.hpp"
#include "vendrel.h"

namespace vendrel::niconico {

bool BlankAnswer(Answer& answer) {
    if (answer.size() == 0) return false;
    // The blanking routine counts in int: a body is blanked piece by piece so that none of
    // it is skipped, whatever its size.
    char* piece = answer.data();
    for (std::size_t left = answer.size(); left > 0;) {
        const int length = static_cast<int>(std::min<std::size_t>(left, INT_MAX));
        BlankHighBytes(piece, length);
        piece += length;
        left -= static_cast<std::size_t>(length);
    }
    return true;
}

void NoteRefusal(const XmlDocument* document) {
    const XmlElement* error = XmlChild(document, "error");
    if (!error) return;
    const XmlElement* code = XmlChild(error, "code");
    const XmlElement* description = XmlChild(error, "description");
    report::ServiceError(code ? code->text : "", description ? description->text : "");
}

int NoteRefusal(Answer& answer, int result) {
    if (result != ResultOk && answer.Completed()) {
        // Read as the values are: 8-bit bytes blanked, so that the report holds plain text.
        BlankAnswer(answer);
        NoteRefusal(XmlAnswer::InPlace(answer.data(), answer.size()).document());
    }
    return result;
}

}  // namespace vendrel::niconico
