// SPDX-License-Identifier: MIT
// libstdc++ 13 and later declare std::string's and std::wstring's _M_replace_cold, which
// assign, replace and insert call, an explicit instantiation of the library's own even in C++20.
// The first such call then links the library's whole instantiation of the string class, about
// 27 KiB for each character type, where the program needs a few hundred bytes. Instantiated
// here, the program keeps only the members it uses. Older libraries instantiate it in the
// program anyway.
#include <string>

#if defined(__GLIBCXX__) && _GLIBCXX_RELEASE >= 13 && _GLIBCXX_USE_CXX11_ABI
template void std::string::_M_replace_cold(char*, size_type, const char*, const size_type,
                                           const size_type);
template void std::wstring::_M_replace_cold(wchar_t*, size_type, const wchar_t*, const size_type,
                                            const size_type);
#endif
