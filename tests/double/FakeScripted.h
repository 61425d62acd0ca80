#pragma once

// What every object of the test double shares: the call log, scripted faults and
// refused interfaces (see FakeBrowser.h).

#include "tests/support/Text.h"
#include <navorin/com/ComObject.h>
#include <navorin/com/Dispatch.h>
#include <navorin/com/ErrorInfo.h>
#include <navorin/com/Variant.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace navorin::test {

using com::BSTR;
using com::ComPtr;
using com::HRESULT;

using com::BSTR;
using com::ComPtr;
using com::HRESULT;

// Describes a VARIANT's kind and value for the log: I4 2, BSTR "x", EMPTY, MISSING.
std::string DescribeVariant(const com::VARIANT& v);

struct Fault {
    Fault(HRESULT status = com::E_FAIL, std::u16string desc = {}, std::u16string src = {}, std::u16string file = {},
          std::uint32_t context = 0, int skipCalls = 0, int timesApplied = -1)
        : hr(status),
          description(std::move(desc)),
          source(std::move(src)),
          helpFile(std::move(file)),
          helpContext(context),
          skip(skipCalls),
          times(timesApplied)
    {
    }

    HRESULT hr = com::E_FAIL;
    std::u16string description;
    std::u16string source;
    std::u16string helpFile;
    std::uint32_t helpContext = 0;
    // Calls let through before the fault applies, and how many calls it applies to
    // (-1: all that follow).
    int skip = 0;
    int times = -1;
};

class CallLog {
public:
    void Add(std::string entry) { entries_.push_back(std::move(entry)); }
    void Clear() { entries_.clear(); }
    // Everything, queries included.
    const std::vector<std::string>& Entries() const { return entries_; }
    // Member calls only.
    std::vector<std::string> Calls() const;
    // Member calls of one object label ("form[0]").
    std::vector<std::string> CallsOf(const std::string& label) const;
    std::size_t Count(const std::string& entry) const;

    // Called with each member call's entry once it is logged, before the call does
    // anything: a test ends the control here, as a handler run in a wait would.
    std::function<void(const std::string& entry)> OnCall;
    // The log is what one browser's objects share, so it carries their common end:
    // from now on every member call of any of them fails with fault, as the real
    // control's objects do once it is destroyed.
    void Disconnect(Fault fault) { disconnection_ = std::move(fault); }
    const Fault* Disconnection() const { return disconnection_ ? &*disconnection_ : nullptr; }

private:
    std::vector<std::string> entries_;
    std::optional<Fault> disconnection_;
};

// Faults, refusals and logging, shared by every fake object.
class Scripted {
public:
    void FailOn(const std::string& member, Fault fault) { faults_[member] = std::move(fault); }
    void ClearFault(const std::string& member) { faults_.erase(member); }
    void Refuse(const com::IID& iid) { refused_.insert(std::string(iid.name)); }
    void Accept(const com::IID& iid) { refused_.erase(std::string(iid.name)); }
    const std::string& Label() const { return label_; }
    CallLog& Log() const { return *log_; }
    // The log as its objects share it: it outlives any one of them.
    const std::shared_ptr<CallLog>& SharedLog() const { return log_; }

protected:
    Scripted(std::shared_ptr<CallLog> log, std::string label) : log_(std::move(log)), label_(std::move(label)) {}
    ~Scripted() = default;

    // Logs the call and gives the scripted status for it (S_OK when none). A failure
    // status is also put into the thread's error information.
    HRESULT Enter(const std::string& member, const std::string& args = {});
    // A property read: logged, with its scripted status, and on success value in
    // *out; out is emptied first, so that a failed read leaves nothing behind.
    template <typename Out, typename Value>
    HRESULT Give(const std::string& member, Out* out, Value&& value)
    {
        if (!out) return com::E_POINTER;
        *out = Out{};
        const HRESULT hr = Enter(member);
        if (com::Failed(hr)) return hr;
        *out = std::forward<Value>(value);
        return hr;
    }
    // As Enter, but the fault is handed back instead of set as error information.
    HRESULT EnterFault(const std::string& member, const std::string& args, const Fault** fault);
    bool Allows(const com::IID& iid) const;

private:
    std::shared_ptr<CallLog> log_;
    std::string label_;
    std::map<std::string, Fault> faults_;
    std::set<std::string> refused_;
};

template <typename... Interfaces>
class FakeObject : public com::ComObject<Interfaces...>, public Scripted {
protected:
    FakeObject(std::shared_ptr<CallLog> log, std::string label) : Scripted(std::move(log), std::move(label)) {}
    bool Offers(const com::IID& riid) const override { return Allows(riid); }
};

// Late binding is not used on the document model.
#define FAKE_NO_INVOKE                                                                  \
    HRESULT Invoke(com::DISPID, std::uint16_t, com::VARIANT*, com::EXCEPINFO*) override \
    {                                                                                   \
        return com::DISP_E_MEMBERNOTFOUND;                                              \
    }

// A plain dispatch object: a frame identity for events, or a value for ExecWB's
// output.
class FakeFrame final : public FakeObject<com::IDispatch> {
public:
    static ComPtr<FakeFrame> Make(std::string label = "frame");
    FAKE_NO_INVOKE
    // The reference count as it stands, for tests that check release.
    com::ULONG References();

    FakeFrame(std::shared_ptr<CallLog> log, std::string label) : FakeObject(std::move(log), std::move(label)) {}
};

// A string argument as the log shows it: BSTR "x".
std::string DescribeBstr(const std::u16string& s);

}  // namespace navorin::test
