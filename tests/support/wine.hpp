#pragma once

namespace vendrel::test {

// Whether this program runs under Wine (a Windows build whose ntdll is Wine's).
bool UnderWine();

}  // namespace vendrel::test
