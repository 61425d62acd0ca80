// The admin job with navorin::Session: log in through a form with a hidden token,
// add an item, find it in the change list, read it back, delete it through its
// confirmation, on a site of its own on 127.0.0.1.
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

        page.open(site.url("/login")).check();
        page.setField(0, "username", "admin");
        page.setField(0, "password", "secret");
        page.submit(0).check();

        page.open(site.url("/items/add/")).check();
        page.setField(0, "title", "Hammer “Thor” ✓");
        page.setField(0, "count", "12");
        page.setField(0, "kind", "food");
        page.setField(0, "added", "2026-03-05");
        page.setField(0, "notes", "two\r\nlines");
        page.submit(0).check();
        page.waitForSelector("#count").check();

        std::string change;
        for (const std::string& link : page.links()) {
            if (link.ends_with("/change/")) change = link;
        }
        page.open(change).check();
        for (const char* name : {"title", "count", "kind", "added", "notes"}) {
            std::cout << name << ": " << page.field(0, name) << '\n';
        }
        page.open(change.substr(0, change.size() - 7) + "delete/").check();
        page.submit(0).check();
        page.waitForText("0 items").check();
        std::cout << page.text() << '\n';
    } catch (const std::exception& e) {
        std::cerr << "with_session: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
