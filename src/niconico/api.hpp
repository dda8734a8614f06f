#pragma once
// What the NicoNico calls share: an answer made ready for the XML reader, and the reading of
// the reason an answer gives for a refusal.
#include "core/exchange.hpp"
#include "parse/xml_reader.hpp"

namespace vendrel::niconico {

// The reader takes 8-bit text unchecked, so every byte of the answer with its high bit set
// is blanked first, in place. False for an empty body, which cannot be parsed.
bool BlankAnswer(Answer& answer);

// Notes in the call report why NicoNico refused, when the answer's root holds an <error>:
// its <code> ("1", "notlogin") as the reason and its <description> as the message. The
// login and the publish status answer a refusal with 200 and status="fail".
void NoteRefusal(const XmlDocument* document);

// The same when `result` is a failure and an answer came, the answer blanked and read in
// place (its bytes are not the answer's any more); returns `result`.
int NoteRefusal(Answer& answer, int result);

}  // namespace vendrel::niconico
