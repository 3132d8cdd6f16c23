/*
 * Builds the updater's French error texts by appending the underlying failure's own text to a
 * fixed lead. join concatenates its parts in order with no separator, so each lead carries its own
 * ": ".
 */
#include "updater/error_texts.hpp"

#include <initializer_list>

namespace pellux::updater {

namespace {
std::string join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out.append(part);
  return out;
}
}  // namespace

std::string err_launcher_path_missing(std::string_view io_error) {
  return join({"Chemin du launcher introuvable: ", io_error});
}

std::string err_restart_prepare(std::string_view io_error) {
  return join({"Impossible de préparer le redémarrage automatique: ", io_error});
}

// The program is placed between the lead and ": ". For example, program "sh" with error "No such
// file" ends in "via sh: No such file".
std::string err_auto_install_start(std::string_view program, std::string_view io_error) {
  return join({"Impossible de lancer l'installation automatique via ", program, ": ", io_error});
}

std::string err_update_signature_invalid(std::string_view base64_error) {
  return join({"Signature de mise à jour invalide : ni signature Minisign ni Base64: ", base64_error});
}

std::string err_update_signature_utf8(std::string_view utf8_error) {
  return join({"Signature de mise à jour invalide : le Base64 décodé n'est pas du texte UTF-8: ", utf8_error});
}

}  // namespace pellux::updater
