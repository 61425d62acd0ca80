#pragma once

// What the tracker's two files share: its times, the ready states it raises, and
// how it tells addresses apart. The tracker's own, not the backend's.

#include "browser/webengine/NavigationTrace.h"
#include "browser/webengine/NavigationTracker.h"

#include <QUrl>

#include <chrono>
#include <initializer_list>

namespace browser::tracking {

inline constexpr int kLoading = 1;
inline constexpr int kInteractive = 3;
inline constexpr int kComplete = 4;

// How often, and how long, a navigation whose end the engine folded into another
// load's asks for its document.
inline constexpr auto kOwnDocumentPoll = std::chrono::milliseconds(50);
inline constexpr auto kOwnDocumentTimeout = std::chrono::seconds(10);
// How long a finished load waits for its document to say which it is.
inline constexpr auto kConfirmTimeout = std::chrono::milliseconds(1000);
// How long a navigation gives the old renderer to answer before it is taken for stuck.
inline constexpr auto kBusyRendererGrace = std::chrono::milliseconds(800);

inline bool sameAddress(const QUrl& a, const QUrl& b)
{
    return a.matches(b, QUrl::StripTrailingSlash | QUrl::RemoveFragment);
}

// A blank or data page, whose document can come and go before its announcement
// arrives: only the engine's end ends it.
inline bool isInstant(const QUrl& url)
{
    return url.scheme() == QStringLiteral("about") || url.scheme() == QStringLiteral("data");
}

// The page the engine shows for a load that failed.
inline bool isErrorPage(const QUrl& url) { return url.scheme() == QStringLiteral("chrome-error"); }

inline void traced(int tracker, const NavigationTracker::Host& host, const char* verb,
                   std::initializer_list<trace::Field> fields)
{
    if (trace::enabled()) trace::input(tracker, host.engineLoading(), host.engineUrl(), verb, fields);
}

}  // namespace browser::tracking
