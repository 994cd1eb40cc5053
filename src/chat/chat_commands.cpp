// The chat commands: the message to the agent, and the sessions and their
// transcripts.
#include "chat/chat_commands.h"

#include <boost/asio/strand.hpp>

#include "chat/chat_turn.h"
#include "chat/session_store.h"
#include "dispatch/args.h"
#include "dispatch/awaited.h"
#include "util/try.h"

namespace tarnwick::chat {

using dispatch::answer_with;
using dispatch::arg;
using dispatch::AwaitedReply;
using dispatch::CommandReply;
using dispatch::CommandRequest;
using dispatch::CommandTable;
using dispatch::Responder;

void register_chat_commands(CommandTable& table) {
  auto area = table.area("chat");
  area.add_async("chat_with_agent", [](CommandRequest call, Responder respond) {
    // The child's two pipes and its exit are awaited one at a time.
    auto strand = boost::asio::make_strand(call.executor);
    call.executor = strand;
    AwaitedReply body = chat::chat_with_agent(call, strand);
    answer_with(call, std::move(respond), std::move(body));
  });
  area.add("get_chat_sessions", [](const CommandRequest&) -> CommandReply { return chat::list_sessions(); });
  area.add("get_chat_history", [](const CommandRequest& call) -> CommandReply {
    TW_TRY(id, arg<std::string>(call, "sessionId"));
    return chat::session_history(id);
  });
  // The index is rewritten under OpenClaw's lock, which is awaited.
  dispatch::add_awaited(area, "delete_chat_session", [](CommandRequest call) -> AwaitedReply {
    TW_CO_TRY(id, arg<std::string>(call, "sessionId"));
    co_return co_await chat::delete_session(std::move(id));
  });
}

}  // namespace tarnwick::chat
