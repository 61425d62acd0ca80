// TNavorin without a browser does nothing and raises nothing; its lists work.
#include <navorin/classlib/Classes.h>
#include <navorin/page_automation/Navorin.h>

#include <cstdio>

int main()
{
    navorin::TNavorin page(nullptr);
    page.WebFormNames();
    page.Forms().Add(u"first");
    std::printf("%d %d\n", page.Forms().Count(), page.Links().Count());
    return page.Forms().Count() == 1 ? 0 : 1;
}
