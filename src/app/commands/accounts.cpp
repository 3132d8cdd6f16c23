// Commands of Microsoft accounts: each runs its body in auth/.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "app/commands/answers.hpp"
#include "app/commands/bodies.hpp"
#include "app/sign_in_window.hpp"
#include "app/task_pool.hpp"
#include "auth/accounts.hpp"
#include "auth/microsoft_sign_in.hpp"
#include "auth/profile_skins.hpp"

namespace pellux::app {

// The player may take minutes in the window: the call keeps its Reply in the window's outcome
// instead of holding a worker, and the token exchange then runs on the command pool.
void cmd_login_microsoft(ReplyWith<records::Account> reply) {
  auto windows = shell_sign_in_windows();
  auto pending = auth::prepare_microsoft_sign_in();
  if (!pending) return reply(std::move(pending).take_error());
  auto shared = std::make_shared<auth::PendingSignIn>(std::move(*pending));
  auto opened = auth::open_microsoft_sign_in_window(windows, *shared, [reply, windows, shared](auth::RedirectOutcome outcome) {
    auto finish = [reply, windows, shared, outcome = std::move(outcome)]() mutable {
      reply(auth::finish_microsoft_sign_in(windows, *shared, std::move(outcome)));
    };
    // After exit began the task is dropped unrun and the Reply answers on its own.
    command_pool().post(std::move(finish));
  });
  if (!opened) reply(std::move(opened).take_error());
}

void cmd_refresh_account(ReplyWith<records::Account> reply, std::string id) { reply(auth::refresh_microsoft_account(id)); }

void cmd_list_minecraft_skins(ReplyWith<SkinList> reply) { reply(auth::fetch_active_minecraft_profile()); }

void cmd_apply_minecraft_skin(ReplyWith<SkinList> reply, std::string, std::string url, std::string variant) {
  reply(auth::apply_minecraft_skin(url, variant));
}

void cmd_upload_minecraft_skin(ReplyWith<SkinList> reply, std::string data_base64, std::string variant,
                               std::optional<std::string> name) {
  reply(auth::upload_minecraft_skin(data_base64, variant, name));
}

}  // namespace pellux::app
