#include "bridge/dispatcher.h"

#include <atomic>
#include <exception>
#include <new>

#include "platform/log.h"
#include "worker_pool.h"

namespace tavrin_app {

struct Responder::State {
  std::string command;
  std::function<void(Reply)> deliver;
  std::atomic<bool> answered{false};

  ~State() {
    if (answered.load()) return;
    try {
      log_line("yanıt verilmedi: " + command);
      deliver(Reply::error(kNoReply));
    } catch (...) {
      // A destructor must not throw; the sink is the shell's and does not.
    }
  }
};

Responder::Responder(std::string_view command, std::function<void(Reply)> deliver) : state_(std::make_shared<State>()) {
  state_->command = std::string(command);
  state_->deliver = std::move(deliver);
}

void Responder::reply(Reply reply) const {
  if (!state_) return;
  if (state_->answered.exchange(true)) {
    log_line("ikinci yanıt atıldı: " + state_->command);
    return;
  }
  state_->deliver(std::move(reply));
}

bool Responder::answered() const { return state_ && state_->answered.load(); }

namespace {

DeferredBodyFn stub_body() {
  return [](const Call& call, Responder responder) {
    responder.reply(Reply::error("komut henüz yok: " + std::string(call.name())));
  };
}

// An exception must not leave the bridge: through the shell's C callbacks
// it would end the process. The page gets the reason, the log the command's
// name (never its arguments).
void answer_exception(const CommandSpec& spec, const Responder& responder, std::string_view what) {
  log_line("komut gövdesinde istisna: " + std::string(spec.name));
  responder.reply(Reply::error("iç hata: " + std::string(what)));
}

}  // namespace

Dispatcher::Dispatcher(DispatcherOptions options)
    : options_(std::move(options)),
      tasks_(std::make_unique<WorkerPool>(options_.task_threads)),
      blocking_(std::make_unique<WorkerPool>(options_.blocking_threads)) {
  bodies_.assign(command_table().size(), stub_body());
}

Dispatcher::~Dispatcher() {
  // Pools first: their tasks still read the bodies.
  tasks_.reset();
  blocking_.reset();
}

std::string Dispatcher::not_found_text(std::string_view name) { return "Command " + std::string(name) + " not found"; }

base::Status<> Dispatcher::set_deferred_body(std::string_view name, DeferredBodyFn body) {
  const CommandSpec* spec = find_command(name);
  if (spec == nullptr) return base::Err{"bilinmeyen komut: " + std::string(name)};
  bodies_[static_cast<std::size_t>(spec - command_table().data())] = std::move(body);
  return base::ok_status;
}

base::Status<> Dispatcher::set_body(std::string_view name, BodyFn body) {
  return set_deferred_body(
      name, [body = std::move(body)](const Call& call, Responder responder) { responder.reply(body(call)); });
}

void Dispatcher::run(const CommandSpec& spec, const Body& body, const Context& context,
                     const Responder& responder) const {
  try {
    Args args;
    if (spec.raw != RawBody::None) {
      if (!body.is_bytes()) {
        responder.reply(Reply::error(spec.raw_refusal));
        return;
      }
    } else {
      auto decoded = decode_args(spec, body);
      if (!decoded.ok()) {
        responder.reply(Reply::error(decoded.error()));
        return;
      }
      args = std::move(decoded).value();
    }
    const Call call(spec, args, body, context);
    bodies_[static_cast<std::size_t>(&spec - command_table().data())](call, responder);
  } catch (const std::exception& e) {
    answer_exception(spec, responder, e.what());
  } catch (...) {
    answer_exception(spec, responder, "bilinmeyen istisna");
  }
}

bool Dispatcher::call(std::string_view name, Body body, Context context, ReplySink reply) {
  // Checked before the name is looked up, so that a foreign page learns
  // nothing, not even which names exist.
  if (context.origin != options_.allowed_origin) {
    reply(Reply::error(kForeignOrigin));
    return true;
  }
  const CommandSpec* spec = find_command(name);
  if (spec == nullptr) return false;

  if (spec->run == Run::Inline) {
    run(*spec, body, context, Responder(spec->name, std::move(reply)));
    return true;
  }

  auto deliver = [executor = options_.executor, sink = std::move(reply)](Reply r) {
    if (!executor) {
      sink(std::move(r));
      return;
    }
    // The executor takes a copyable function; the reply may be large.
    auto held = std::make_shared<Reply>(std::move(r));
    executor([sink, held] { sink(std::move(*held)); });
  };
  auto task = [this, spec, body = std::make_shared<Body>(std::move(body)),
               context = std::make_shared<Context>(std::move(context)),
               responder = Responder(spec->name, std::move(deliver))]() mutable {
    run(*spec, *body, *context, responder);
    // The call is over for this task: without a reply the page hears so now.
    responder = Responder();
  };
  (spec->run == Run::Blocking ? blocking_ : tasks_)->post(std::move(task));
  return true;
}

}  // namespace tavrin_app
