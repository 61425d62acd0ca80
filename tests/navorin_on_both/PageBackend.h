#pragma once

// One browser that the shared cases drive through TNavorin, whatever shows the page.

#include "tests/navorin_on_both/PageFixture.h"
#include <navorin/mshtml/WebBrowser.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace navorin::test {

class PageBackend {
public:
    virtual ~PageBackend() = default;

    // Shows the page; false when it could not be shown.
    [[nodiscard]] virtual bool load(const PageFixture& page) = 0;
    virtual com::IWebBrowser2* browser() = 0;
    // The value that the document holds for the element of form number form that
    // the name finds, read past TNavorin; nothing when there is no such element.
    virtual std::optional<std::u16string> documentValue(int form, const std::u16string& name) = 0;
};

struct BackendFactory {
    const char* name;
    std::function<std::unique_ptr<PageBackend>()> make;
};

// Names the backend in a case's listing and failures.
inline void PrintTo(const BackendFactory& factory, std::ostream* out) { *out << factory.name; }

}  // namespace navorin::test
