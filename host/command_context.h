// One command in flight: its input and output records, the suites it holds
// and whatever it has checked out. The basic suite's AcquireSuite carries no
// context pointer, so the context is found through a thread-local "current
// command" that Host::Send sets for the duration of the call; several hosts
// and threads can therefore run commands at once without sharing anything.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host_api.h"
#include "suite_registry.h"

namespace vexa::host {

class Host;

// What was left behind when a command returned.
struct CommandReport {
    std::vector<std::string> stillAcquired;    // "PF ANSI Suite v1 (x1)"
    std::vector<std::string> stillCheckedOut;  // ledger entries never closed
    std::vector<std::string> problems;         // unbalanced releases, bad calls
    // The host itself ran out of memory in a callback of this command; the
    // effect was answered with an out-of-memory error.
    bool hostOutOfMemory = false;

    bool clean() const {
        return stillAcquired.empty() && stillCheckedOut.empty() && problems.empty();
    }
    std::string ToString() const;
};

class CommandContext {
public:
    CommandContext(Host& host, PF_Cmd cmd);
    CommandContext(const CommandContext&) = delete;
    CommandContext& operator=(const CommandContext&) = delete;

    Host& host() const { return host_; }
    PF_Cmd cmd() const { return cmd_; }
    // The opaque token handed to the effect as effect_ref.
    PF_ProgPtr effect_ref() const;

    PF_InData inData{};
    PF_OutData outData{};
    // The input layer's world for this command, if a render driver gave one.
    const PF_LayerDef* inputLayer = nullptr;
    // Free for the component driving the command (render paths keep their
    // checkout state here and find it again from effect_ref in callbacks).
    void* userData = nullptr;

    // Suites handed out and given back during this command.
    void NoteAcquire(const SuiteKey& key);
    bool NoteRelease(const SuiteKey& key);  // false: nothing of it was held

    // A ledger of anything else the effect must give back before returning
    // (checked-out parameters, layers, output). Keys are chosen by the caller
    // and must be unique while open.
    void Open(const std::string& key, const std::string& description);
    bool Close(const std::string& key);  // false: the key was not open
    bool IsOpen(const std::string& key) const;

    void NoteProblem(const std::string& problem);
    // For a callback that failed by exception; these allocate nothing, so
    // they work when memory has run out.
    void NoteOutOfMemory() { outOfMemory_ = true; }
    void NoteEscape() { escaped_ = true; }

    CommandReport Report() const;

    // The command running on this thread, or nullptr outside any command.
    static CommandContext* Current();
    // The current command if `effect_ref` is its token, else nullptr: callbacks
    // reject a stale or foreign effect_ref instead of trusting it.
    static CommandContext* FromEffectRef(PF_ProgPtr effect_ref);

private:
    Host& host_;
    PF_Cmd cmd_;
    mutable std::mutex mutex_;
    std::map<SuiteKey, int> held_;
    std::map<std::string, std::string> open_;
    std::vector<std::string> problems_;
    std::atomic<bool> outOfMemory_{false};
    std::atomic<bool> escaped_{false};
};

// Makes a context current on this thread for its lifetime; restores the
// previous one after. Worker threads that call back into the host on behalf
// of a command (an iterate's threads, say) open one too.
class ContextScope {
public:
    explicit ContextScope(CommandContext* context);
    ~ContextScope();
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    CommandContext* previous_;
};

}  // namespace vexa::host
