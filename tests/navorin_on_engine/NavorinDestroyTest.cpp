// A control destroyed while a TNavorin call on it waits, by another control's
// event handler or by a deferred delete: the call raises that the control has been
// destroyed, and nothing of the control is touched after it has gone.
#include "browser/webengine/WebEngineBackendTesting.h"
#include "tests/support/EngineTest.h"
#include <navorin/classlib/OleError.h>
#include <navorin/page_automation/Navorin.h>

#include <gmock/gmock.h>

#include <QPointer>
#include <QWebEnginePage>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>

namespace navorin::test {
namespace {

using ::testing::HasSubstr;

enum class Operation { Read, Write, Submit, SubmitsDocumentWait, LoadHTML };
enum class Destroyer { AnotherControlsHandler, DeleteLaterInAnotherControlsHandler };

const char* Name(Operation o)
{
    switch (o) {
    case Operation::Read: return "Read";
    case Operation::Write: return "Write";
    case Operation::Submit: return "Submit";
    case Operation::SubmitsDocumentWait: return "SubmitsDocumentWait";
    case Operation::LoadHTML: return "LoadHTML";
    }
    return "?";
}

const char* Name(Destroyer d)
{
    return d == Destroyer::AnotherControlsHandler ? "DeletedInAnotherControlsHandler"
                                                  : "DeleteLaterInAnotherControlsHandler";
}

void PrintTo(Operation o, std::ostream* os) { *os << Name(o); }
void PrintTo(Destroyer d, std::ostream* os) { *os << Name(d); }

// The page's renderer runs this before anything sent after it, and never ends:
// every call made next waits until the control goes.
const QString kSpin = QStringLiteral("for (;;) {}");
// Text whose load never ends: its call waits on the page's script.
const char16_t kEndlessLoad[] = u"<html><body><p>never</p><script>for (;;) {}</script></body></html>";

using Case = std::tuple<Operation, Destroyer>;

// The fixture's control is the other one: its DocumentComplete handler destroys
// the victim, a control of the case's own, while the victim's call waits.
class DestroyDuringCall : public EngineTest, public ::testing::WithParamInterface<Case> {
protected:
    DestroyDuringCall()
    {
        victimWindow_->resize(800, 600);
        auto backend = std::make_unique<browser::WebEngineBackend>(victimWindow_.get());
        victimBackend_ = backend.get();
        victim_ = new browser::BrowserControl(std::move(backend), victimWindow_.get());
        victim_->resize(800, 600);
        // Long enough that a call the destruction did not end fails the case.
        victim_->setCallTimeout(20s);
        victimWindow_->show();
        server().addPage("/form.html", "<html><body><p>form</p><form action='/result.html'>"
                                       "<input name='q' value='old'></form></body></html>");
        server().addDelayedPage("/result.html", "<html><body><p>result</p></body></html>", 5s);
        server().addPage("/other.html", "<html><body><p>other</p></body></html>");
    }
    ~DestroyDuringCall() override { victimWindow_.reset(); }
    DestroyDuringCall(const DestroyDuringCall&) = delete;
    DestroyDuringCall& operator=(const DestroyDuringCall&) = delete;

    // The other control's load of its page, whose DocumentComplete destroys the victim.
    void armDestroyer(Destroyer destroyer)
    {
        control().setOnDocumentComplete([this, destroyer](QObject*, com::IDispatch*, com::VARIANT*) {
            if (!victim_) return;
            destroyedInCall_ = inCall_;
            if (destroyer == Destroyer::AnotherControlsHandler) {
                delete victim_.data();
            } else {
                victim_->deleteLater();
            }
        });
        ASSERT_EQ(browser()->Navigate(U16(server().url("/other.html")), com::VARIANT::Missing(),
                                      com::VARIANT::Missing(), com::VARIANT::Missing(), com::VARIANT::Missing()),
                  com::S_OK);
    }

    void spinVictimsRenderer() { PageOf(*victimBackend_)->runJavaScript(kSpin); }

    std::unique_ptr<QWidget> victimWindow_ = std::make_unique<QWidget>();
    QPointer<browser::BrowserControl> victim_;
    browser::WebEngineBackend* victimBackend_ = nullptr;
    bool inCall_ = false;
    bool destroyedInCall_ = false;
};

TEST_P(DestroyDuringCall, RaisesThatTheControlHasBeenDestroyed)
{
    // Named apart, not bound: the lambdas below capture the destroyer.
    const Operation operation = std::get<0>(GetParam());
    const Destroyer destroyer = std::get<1>(GetParam());
    ASSERT_TRUE(victim_->NavigateAndWait(U16(server().url("/form.html")), 20s));
    TNavorin nav(victim_->DefaultInterface());
    browser::BrowserControl* victim = victim_.data();

    std::string raised;
    com::HRESULT code = com::S_OK;
    browser::DocumentWaitResult waited;
    inCall_ = true;
    try {
        switch (operation) {
        case Operation::Read:
            armDestroyer(destroyer);
            spinVictimsRenderer();
            nav.WebContent();
            break;
        case Operation::Write:
            armDestroyer(destroyer);
            spinVictimsRenderer();
            nav.WebFormSetFieldValue(0, u"q", u"new");
            break;
        case Operation::Submit:
            waited = victim->WaitForDocumentAfter(
                [&] {
                    armDestroyer(destroyer);
                    spinVictimsRenderer();
                    nav.WebFormSubmit(0);
                },
                20s);
            break;
        case Operation::SubmitsDocumentWait:
            // The other control starts loading only once the submit has returned, so
            // its DocumentComplete comes in the wait for the result, which is held back.
            waited = victim->WaitForDocumentAfter(
                [&] {
                    nav.WebFormSubmit(0);
                    armDestroyer(destroyer);
                },
                20s);
            break;
        case Operation::LoadHTML:
            armDestroyer(destroyer);
            nav.WebLoadHTML(kEndlessLoad);
            break;
        }
    } catch (const classlib::EOleSysError& e) {
        raised = e.what();
        code = e.ErrorCode();
    } catch (const std::exception& e) {
        raised = e.what();
    }
    inCall_ = false;

    EXPECT_TRUE(victim_.isNull()) << "the control outlived the call";
    EXPECT_TRUE(destroyedInCall_) << "the control was not destroyed while the call waited";
    if (operation == Operation::SubmitsDocumentWait) {
        EXPECT_EQ(raised, "");
        EXPECT_EQ(waited.outcome, browser::DocumentWait::Destroyed) << Utf8(waited.message());
        EXPECT_THAT(Utf8(waited.message()), HasSubstr("destroyed"));
    } else {
        EXPECT_EQ(raised, "The browser control has been destroyed");
        EXPECT_EQ(code, com::RPC_E_DISCONNECTED) << raised;
    }
    // The control that destroyed it goes on.
    control().setOnDocumentComplete(nullptr);
    ASSERT_TRUE(navigateAndWait(server().url("/form.html")));
    EXPECT_EQ(Utf8(TNavorin(browser()).WebContent()), "form");
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    const auto [operation, destroyer] = info.param;
    return std::string(Name(operation)) + "_" + Name(destroyer);
}

INSTANTIATE_TEST_SUITE_P(Cases, DestroyDuringCall,
                         ::testing::Combine(::testing::Values(Operation::Read, Operation::Write, Operation::Submit,
                                                              Operation::SubmitsDocumentWait, Operation::LoadHTML),
                                            ::testing::Values(Destroyer::AnotherControlsHandler,
                                                              Destroyer::DeleteLaterInAnotherControlsHandler)),
                         CaseName);

}  // namespace
}  // namespace navorin::test
