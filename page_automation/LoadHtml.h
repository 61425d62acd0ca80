#pragma once

// WebLoadHTML's work with its wait for the blank page as a parameter, for the
// tests that must not wait the whole of it. Hidden in TNavorin's library and
// installed nowhere; the tests build it in.

#include <navorin/classlib/Classes.h>
#include <navorin/mshtml/WebBrowser.h>

#include <chrono>

namespace navorin::detail {

// How long WebLoadHTML waits for the blank page to become interactive: what a
// call into the page may take by default. A page with nothing to load that is
// not ready by then never will be (its renderer is hung or gone).
inline constexpr std::chrono::seconds kBlankPageLimit{30};

// Navigates browser to the blank page, waits until it is interactive, at most
// blankPageLimit, then loads html into its document; see TNavorin::WebLoadHTML.
void LoadHtml(com::IWebBrowser2& browser, const classlib::UnicodeString& html,
              std::chrono::steady_clock::duration blankPageLimit);

}  // namespace navorin::detail
