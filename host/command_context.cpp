/*
 * Keeps the books of one running command: suites acquired, things checked out and problems met,
 * which Report gathers into a CommandReport. ContextScope makes a context current on its thread,
 * and host callbacks reach it through Current or FromEffectRef. The maps and the problem list are
 * guarded by one mutex, since several threads may work for the same command.
 */
#include "command_context.h"

namespace vexa::host {
namespace {

// Each thread starts with nullptr, so a worker thread finds no command until it opens a
// ContextScope of its own.
thread_local CommandContext* tl_current = nullptr;

}  // namespace

// Empty when there is nothing to tell. Running out of memory adds a line here although clean()
// does not count it.
std::string CommandReport::ToString() const {
    std::string text;
    for (const auto& item : stillAcquired) text += "still acquired: " + item + "\n";
    for (const auto& item : stillCheckedOut) text += "still checked out: " + item + "\n";
    for (const auto& item : problems) text += "problem: " + item + "\n";
    if (hostOutOfMemory) text += "the host ran out of memory\n";
    return text;
}

CommandContext::CommandContext(Host& host, PF_Cmd cmd) : host_(host), cmd_(cmd) {}

PF_ProgPtr CommandContext::effect_ref() const {
    // The context's own address: unique while the command runs, and never
    // dereferenced through this type by anyone.
    return reinterpret_cast<PF_ProgPtr>(const_cast<CommandContext*>(this));
}

void CommandContext::NoteAcquire(const SuiteKey& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++held_[key];
}

bool CommandContext::NoteRelease(const SuiteKey& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = held_.find(key);
    if (found == held_.end()) return false;
    // The entry goes when its count reaches zero, so Report lists only suites still held and a
    // further release answers false.
    if (--found->second == 0) held_.erase(found);
    return true;
}

void CommandContext::Open(const std::string& key, const std::string& description) {
    std::lock_guard<std::mutex> lock(mutex_);
    // emplace leaves an existing entry alone, so the first description stays and a single Close
    // ends both checkouts.
    if (!open_.emplace(key, description).second) {
        problems_.push_back("checked out twice without check-in: " + description);
    }
}

bool CommandContext::Close(const std::string& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_.erase(key) != 0;
}

bool CommandContext::IsOpen(const std::string& key) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_.count(key) != 0;
}

void CommandContext::NoteProblem(const std::string& problem) {
    std::lock_guard<std::mutex> lock(mutex_);
    problems_.push_back(problem);
}

CommandReport CommandContext::Report() const {
    std::lock_guard<std::mutex> lock(mutex_);
    CommandReport report;
    for (const auto& entry : held_) {
        report.stillAcquired.push_back(entry.first.ToString() + " (x" +
                                       std::to_string(entry.second) + ")");
    }
    for (const auto& entry : open_) report.stillCheckedOut.push_back(entry.second);
    report.problems = problems_;
    // The flag becomes text only here, because NoteEscape must not allocate.
    if (escaped_) report.problems.push_back("an exception escaped a host callback");
    report.hostOutOfMemory = outOfMemory_;
    return report;
}

CommandContext* CommandContext::Current() { return tl_current; }

CommandContext* CommandContext::FromEffectRef(PF_ProgPtr effect_ref) {
    CommandContext* current = tl_current;
    // The token is only compared, never dereferenced, so a pointer left from a finished command
    // does no harm here.
    if (current == nullptr || effect_ref == nullptr || current->effect_ref() != effect_ref) {
        return nullptr;
    }
    return current;
}

// Remembering the previous context lets scopes nest; they must end in reverse order, on the thread
// that opened them.
ContextScope::ContextScope(CommandContext* context) : previous_(tl_current) {
    tl_current = context;
}

ContextScope::~ContextScope() { tl_current = previous_; }

}  // namespace vexa::host
