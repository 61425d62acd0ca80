/*
 * Records calls on the fake objects and decides the status each one returns. A member call passes
 * through EnterFault, which logs it, runs the OnCall hook, then checks for a disconnection and
 * last for the member's own fault. Enter adds the COM error information on failure. Interface
 * queries are logged by Allows in a form of their own, which lets Calls and CallsOf leave them
 * out.
 */
#include "tests/double/FakeScripted.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace navorin::test {

std::string DescribeVariant(const com::VARIANT& v)
{
    switch (v.vt) {
    case com::VT_EMPTY: return "EMPTY";
    case com::VT_I4: return "I4 " + std::to_string(v.lVal);
    case com::VT_BSTR: return "BSTR \"" + Utf8(v.bstrVal) + "\"";
    case com::VT_DISPATCH: return v.pdispVal ? "DISPATCH" : "DISPATCH null";
    case com::VT_BOOL: return v.boolVal ? "BOOL TRUE" : "BOOL FALSE";
    case com::VT_ERROR: {
        // A missing argument also travels as VT_ERROR, so it is told apart before the status is
        // printed.
        if (v.IsMissing()) return "MISSING";
        char buffer[24];
        std::snprintf(buffer, sizeof buffer, "ERROR 0x%08X", static_cast<unsigned>(v.scode));
        return buffer;
    }
    }
    return "VT " + std::to_string(static_cast<int>(v.vt));
}

std::string DescribeBstr(const std::u16string& s) { return "BSTR \"" + Utf8(s) + "\""; }

namespace {

// Relies on the entry format written by Allows; the two must change together.
bool IsQuery(const std::string& entry) { return entry.find(".QI(") != std::string::npos; }

}  // namespace

std::vector<std::string> CallLog::Calls() const
{
    std::vector<std::string> calls;
    std::copy_if(entries_.begin(), entries_.end(), std::back_inserter(calls),
                 [](const std::string& e) { return !IsQuery(e); });
    return calls;
}

std::vector<std::string> CallLog::CallsOf(const std::string& label) const
{
    std::vector<std::string> calls;
    // The dot keeps "form[0]" from also matching its fields, such as "form[0][2].click".
    const std::string prefix = label + ".";
    for (const std::string& e : entries_) {
        if (!IsQuery(e) && e.rfind(prefix, 0) == 0) calls.push_back(e);
    }
    return calls;
}

// Compares whole entries, arguments included, and counts queries too.
std::size_t CallLog::Count(const std::string& entry) const
{
    return static_cast<std::size_t>(std::count(entries_.begin(), entries_.end(), entry));
}

HRESULT Scripted::EnterFault(const std::string& member, const std::string& args, const Fault** fault)
{
    const std::string entry = label_ + "." + member + (args.empty() ? std::string() : "(" + args + ")");
    log_->Add(entry);
    *fault = nullptr;
    // Runs before the checks below, so a hook that disconnects the log or scripts a fault affects
    // this very call.
    if (log_->OnCall) log_->OnCall(entry);
    // A disconnection overrides the member's own fault and leaves its counters untouched.
    if (const Fault* end = log_->Disconnection()) {
        *fault = end;
        return end->hr;
    }
    const auto it = faults_.find(member);
    if (it == faults_.end()) return com::S_OK;
    Fault& f = it->second;
    // With skip 2 and times 1, the first two calls pass, the third fails and later ones pass
    // again.
    if (f.skip > 0) {
        --f.skip;
        return com::S_OK;
    }
    if (f.times == 0) return com::S_OK;
    // A negative times is never counted down, so the fault stays in force.
    if (f.times > 0) --f.times;
    *fault = &f;
    return f.hr;
}

HRESULT Scripted::Enter(const std::string& member, const std::string& args)
{
    const Fault* fault = nullptr;
    const HRESULT hr = EnterFault(member, args, &fault);
    if (fault && com::Failed(hr)) {
        com::SetErrorInfo(com::ErrorInfo{fault->description, fault->source, fault->helpFile, fault->helpContext});
    }
    return hr;
}

bool Scripted::Allows(const com::IID& iid) const
{
    // Logged before the decision, so refused queries show up as well.
    log_->Add(label_ + ".QI(" + std::string(iid.name) + ")");
    return !refused_.contains(std::string(iid.name));
}

// ---- FakeFrame

ComPtr<FakeFrame> FakeFrame::Make(std::string label)
{
    // The frame gets a log of its own, apart from any browser's calls and disconnection.
    return com::MakeCom<FakeFrame>(std::make_shared<CallLog>(), std::move(label));
}

com::ULONG FakeFrame::References()
{
    const com::ULONG n = AddRef();
    Release();
    // Leaves out the reference taken here: with two holders AddRef gives 3 and the result is 2.
    return n - 1;
}

}  // namespace navorin::test
