#pragma once

// The pages and fixture the form operations' engine tests share: a form with every
// kind of field a real one has, as an admin site's "add" page would hold it.

#include "tests/support/EngineTest.h"
#include "tests/support/StringItems.h"
#include <navorin/classlib/SysUtils.h>
#include <navorin/page_automation/Navorin.h>

#include <functional>
#include <memory>
#include <string>

namespace navorin::test::detail {

// Form 0 is a search form with a name only; form 1, the object's, has an id only.
inline const char kObjectForm[] =
    "<html><body>"
    "<form name='search' action='/search'><input name='q'></form>"
    "<form id='object_form' action='/saved' method='post'>"
    "<input type='hidden' name='csrf' value='token-123'>"
    "<input type='text' name='title' id='id_title'>"
    "<input type='number' name='qty' id='id_qty'>"
    "<input type='date' name='when' id='id_when'>"
    "<textarea name='notes' id='id_notes'></textarea>"
    "<input type='checkbox' name='in_stock' id='id_in_stock'>"
    "<input type='checkbox' name='gift' id='id_gift' checked>"
    "<input type='radio' name='size' value='s' checked><input type='radio' name='size' value='m'>"
    "<input type='radio' name='size' value='l'>"
    "<select name='colour' id='id_colour'><option value='r'>Red</option><option value='g'>Green</option>"
    "<optgroup label='more'><option value='b'>  Dark   blue </option></optgroup></select>"
    "<select name='tags' id='id_tags' multiple><option value='a' selected>Alpha</option><option value='b'>Beta</option>"
    "<option value='c'>Gamma</option></select>"
    "<button type='button' id='plain'>Plain</button>"
    "<input type='submit' name='_save' value='Save'>"
    "<input type='submit' name='_continue' value='Save and continue editing'>"
    "<button name='action' value='delete'>Delete it</button>"
    "<button name='action' value='archive' disabled>Archive</button>"
    "</form></body></html>";

class FormsOnEngine : public EngineTest {
protected:
    navorin::TNavorin& nav()
    {
        if (!nav_) nav_ = std::make_unique<navorin::TNavorin>(browser());
        return *nav_;
    }
    classlib::UnicodeString url(const std::string& path) { return U16(server().url(path)); }
    ::testing::AssertionResult loadObjectForm() { return loadPage("/add.html", kObjectForm); }

private:
    std::unique_ptr<navorin::TNavorin> nav_;
};

// The message of the classlib::Exception that run raises ("" when none).
inline std::string ErrorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const classlib::Exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace navorin::test::detail
