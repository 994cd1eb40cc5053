// The skills commands: the installed skills, the skills tool and the store.

#include "skills/skills_commands.h"

#include <boost/asio/strand.hpp>

#include "dispatch/args.h"
#include "dispatch/awaited.h"
#include "platform/environment.h"
#include "skills/installed_skills.h"
#include "skills/skill_store.h"
#include "skills/skill_switch.h"
#include "skills/skill_tool.h"
#include "util/log.h"
#include "util/try.h"

namespace tarnwick::skills {

using dispatch::add_awaited;
using dispatch::answer_with;
using dispatch::arg;
using dispatch::AwaitedReply;
using dispatch::CommandReply;
using dispatch::CommandRequest;
using dispatch::CommandTable;
using dispatch::optional_arg;
using dispatch::reply_of;
using dispatch::Responder;

namespace {

// Every command in this file logs under this name.
constexpr log::Logger k_log("tarnwick::commands::skills");

// Turns a missing home folder into the command's error text, so each command below can pass it on
// with TW_TRY unchanged.
std::expected<std::string, std::string> home_folder() {
  auto home = platform::home_dir();
  if (!home) return std::unexpected(std::string("无法找到用户主目录"));
  return *home;
}

CommandReply get_installed_skills(const CommandRequest&) {
  k_log.info("Executing get_installed_skills command");
  TW_TRY(home, home_folder());
  TW_TRY(skills, skills::list_installed_skills(home));
  return skills::to_json(skills);
}

CommandReply uninstall_skill(const CommandRequest& call) {
  TW_TRY(id, arg<std::string>(call, "skillId"));
  k_log.info("Uninstalling skill: {}", id);
  TW_TRY(home, home_folder());
  // The removal's own error text becomes the reply's error; on success the reply is a fixed text
  // rather than anything about the removed skill.
  if (auto removed = skills::remove_skill(home, id); !removed) return std::unexpected(removed.error());
  k_log.info("Skill uninstalled successfully");
  return Json("技能卸载成功");
}

CommandReply get_global_skills_config(const CommandRequest&) {
  TW_TRY(home, home_folder());
  return skills::global_skills_config(home);
}

// Answers the switch as stored.
AwaitedReply toggle_skill_enabled(CommandRequest call) {
  // The reply is the requested `enabled` value, sent only after set_skill_enabled has stored it; a
  // failed store replies with its error instead.
  TW_CO_TRY(id, arg<std::string>(call, "skillId"));
  TW_CO_TRY(enabled, arg<bool>(call, "enabled"));
  TW_CO_TRY(home, home_folder());
  if (auto stored = co_await skills::set_skill_enabled(home, id, enabled); !stored) {
    co_return std::unexpected(stored.error());
  }
  co_return Json(enabled);
}

AwaitedReply install_skill_command(CommandRequest call) {
  TW_CO_TRY(name, arg<std::string>(call, "skillName"));
  // An absent `force` means false, so a plain install never overwrites a present copy.
  TW_CO_TRY(force, optional_arg<bool>(call, "force"));
  co_return reply_of(co_await skills::install_skill_awaited(name, force.value_or(false)));
}

}  // namespace

void register_skills_commands(CommandTable& table) {
  auto area = table.area("skills");
  area.add("get_installed_skills", &get_installed_skills);
  area.add("uninstall_skill", &uninstall_skill);
  area.add("get_global_skills_config", &get_global_skills_config);
  add_awaited(area, "toggle_skill_enabled", &toggle_skill_enabled);
  add_awaited(area, "check_clawhub_installed", [](const CommandRequest&) -> AwaitedReply {
    // The reply is a bare JSON boolean, true when the tool was found.
    co_return Json(co_await skills::clawhub_installed_awaited());
  });
  add_awaited(area, "install_clawhub", [](const CommandRequest&) -> AwaitedReply {
    co_return reply_of(co_await skills::install_clawhub_awaited());
  });
  add_awaited(area, "uninstall_clawhub", [](const CommandRequest&) -> AwaitedReply {
    co_return reply_of(co_await skills::uninstall_clawhub_awaited());
  });
  // `force` (optional, false) reinstalls over a present copy, and installs a
  // skill the registry flags, once the user has confirmed.
  // The tool's run is awaited: a slow registry holds no worker.
  add_awaited(area, "install_skill", &install_skill_command);
  area.add_async("get_marketplace_skills", [](CommandRequest call, Responder respond) {
    // `limit` is optional; only a value that cannot be read as an unsigned 32-bit number rejects
    // the call, and nothing starts before that.
    auto limit = optional_arg<std::uint32_t>(call, "limit");
    if (!limit) {
      respond.reject(limit.error());
      return;
    }
    // The child's two pipes and its exit are awaited one at a time.
    auto strand = boost::asio::make_strand(call.executor);
    // The request's executor becomes the strand too, so the reply from answer_with and the work of
    // marketplace_skills run on the same strand.
    call.executor = strand;
    answer_with(call, std::move(respond), skills::marketplace_skills(strand, *limit));
  });
}

}  // namespace tarnwick::skills
