// The admin job with navorin::Session: log in through a form with a hidden token,
// add an item with every kind of field, find it in the change list by its text,
// read it back, delete it through its confirmation, on a site of its own.
#include "FormSite.h"

#include <navorin/navorin.h>

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    try {
        navorin::Session session(argc, argv);  // offscreen where there is no display
        FormSite site;
        navorin::Page& page = session.page();
        const std::string title = "Hammer “Thor” ✓";

        page.open(site.url("/login")).check();
        int form = page.formIndex("login-form");
        page.fill(form, "username", "admin");
        page.fill(form, "password", "secret");
        page.submit(form).check();

        page.open(site.url("/items/add/")).check();
        form = page.formIndex("item-form");
        page.fill(form, "title", title);
        page.fill(form, "count", "12");
        page.choose(form, "kind", "Food", navorin::TOptionMatch::omLabel);
        page.setChecked(form, "in_stock", true);
        page.chooseRadio(form, "size", "m");
        page.fill(form, "added", "2026-03-05");
        page.fill(form, "notes", "two\nlines");
        page.submit(form, "Save and continue editing").check();  // back to the item, not the list
        page.waitForSelector("a[href$='/delete/']").check();

        page.open(site.url("/items/")).check();
        for (const navorin::Link& link : page.links()) {
            if (link.text == title) page.open(link.url).check();
        }
        form = page.formIndex("item-form");
        for (const char* name : {"title", "count", "kind", "added", "notes"}) {
            std::cout << name << ": " << page.field(form, name) << '\n';
        }
        std::cout << "in_stock: " << page.checked(form, "in_stock") << "\nsize: " << page.radio(form, "size")
                  << "\nbutton: " << site.lastButton() << '\n';

        for (const navorin::Link& link : page.links()) {
            if (link.text == "Delete") page.open(link.url).check();
        }
        page.submit(0, "Yes, I'm sure").check();
        page.waitForText("0 items").check();
        std::cout << page.text() << '\n';
    } catch (const std::exception& e) {
        std::cerr << "with_session: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
