// TNavorin without a browser does nothing and raises nothing; its lists work. The
// library's version is the one its headers name.
#include <navorin/core.h>

#include <cstdio>
#include <cstring>

int main()
{
    navorin::TNavorin page(nullptr);
    page.WebFormNames();
    page.Forms().Add(u"first");
    std::printf("%d %d %s\n", page.Forms().Count(), page.Links().Count(), navorin::Version());
    return page.Forms().Count() == 1 && std::strcmp(navorin::Version(), NAVORIN_VERSION_STRING) == 0 ? 0 : 1;
}
