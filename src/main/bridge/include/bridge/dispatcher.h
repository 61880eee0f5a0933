// The one door through which the page's named commands reach native code.
//
// The shell hands every call to Dispatcher::call with the command's name,
// the body, the caller's context and a sink for the reply. The dispatcher
// refuses foreign origins, finds the row, decodes the declared arguments and
// runs the row's body: inline for most commands, on a worker for the few
// that wait on files or devices, whose replies come back through the
// shell's executor (its main loop). Every call that the dispatcher takes
// gets exactly one reply.
//
// Every row starts with a stub body that answers "komut henüz yok: {name}"
// after decoding; the libraries that implement commands register their
// bodies by name with set_body.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "bridge/call.h"
#include "bridge/command_table.h"

namespace tavrin_app {

class WorkerPool;

// Receives the reply of one call. Called once, on the thread that delivers
// calls (the main thread) for inline bodies, and through the executor for
// worker bodies.
using ReplySink = std::function<void(Reply)>;

// Runs a completion on the shell's main loop (g_idle_add in the program).
using Executor = std::function<void(std::function<void()>)>;

// The one reply of a call, for a body that answers later (a dialog's
// response signal). Copies share the call: the first reply is sent and
// later ones are dropped (and logged); when the last copy goes away without
// a reply, the page gets "yanıt verilmedi". Answer on the main thread.
class Responder {
 public:
  Responder() = default;
  Responder(std::string_view command, std::function<void(Reply)> deliver);

  void reply(Reply reply) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// What a body sees of its call.
class Call {
 public:
  Call(const CommandSpec& spec, const Args& args, const Body& body, const Context& context)
      : spec_(spec), args_(args), body_(body), context_(context) {}

  std::string_view name() const { return spec_.name; }
  const CommandSpec& spec() const { return spec_; }
  const Args& args() const { return args_; }
  // The raw body of the raw-body commands (their JSON form never reaches a
  // body).
  const Body& body() const { return body_; }
  const Context& context() const { return context_; }

 private:
  const CommandSpec& spec_;
  const Args& args_;
  const Body& body_;
  const Context& context_;
};

// A body that answers before it returns.
using BodyFn = std::function<Reply(const Call&)>;
// A body that owns its responder and may answer later.
using DeferredBodyFn = std::function<void(const Call&, Responder)>;

struct DispatcherOptions {
  // Calls from any other origin are refused with "izinsiz çağrı".
  std::string allowed_origin{kAppOrigin};
  // Where worker replies are delivered; empty: on the worker itself.
  Executor executor;
  // Threads for worker commands that compute (previews, thumbnails,
  // printing), and for those that wait on files and the network.
  unsigned task_threads = 4;
  unsigned blocking_threads = 8;
};

inline constexpr std::string_view kForeignOrigin = "izinsiz çağrı";
inline constexpr std::string_view kNoReply = "yanıt verilmedi";

class Dispatcher {
 public:
  explicit Dispatcher(DispatcherOptions options = {});
  // Waits for the worker commands still running or queued; their replies
  // still go through the executor.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // False when `name` is no command: the shell answers it with
  // not_found_text(name). Otherwise `reply` is called exactly once.
  bool call(std::string_view name, Body body, Context context, ReplySink reply);

  // Replaces the body of a row. Done while the program starts, before the
  // first call; fails only for a name that is no command.
  base::Status<> set_body(std::string_view name, BodyFn body);
  base::Status<> set_deferred_body(std::string_view name, DeferredBodyFn body);

  const DispatcherOptions& options() const { return options_; }

  // The shell's answer to a name that is no command.
  static std::string not_found_text(std::string_view name);

 private:
  void run(const CommandSpec& spec, const Body& body, const Context& context, const Responder& responder) const;

  DispatcherOptions options_;
  std::vector<DeferredBodyFn> bodies_;  // by row index
  std::unique_ptr<WorkerPool> tasks_;
  std::unique_ptr<WorkerPool> blocking_;
};

}  // namespace tavrin_app
