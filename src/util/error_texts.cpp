/*
 * Builds the French error messages shown to the player, each a fixed phrase followed by the cause
 * text passed in.
 */
#include "util/error_texts.hpp"

namespace pellux::util {

namespace {
// Reserves both lengths so the result is built in one allocation.
std::string join(std::string_view head, std::string_view tail) {
  std::string out;
  out.reserve(head.size() + tail.size());
  out.append(head);
  out.append(tail);
  return out;
}
}  // namespace

std::string err_launcher_path_missing(std::string_view io_error) {
  return join("Chemin du launcher introuvable: ", io_error);
}

std::string err_restart_prepare(std::string_view io_error) {
  return join("Impossible de préparer le redémarrage automatique: ", io_error);
}

// The program's name sits between the phrase and the cause: "... via sh: " followed by the error
// text.
std::string err_auto_install_start(std::string_view program, std::string_view io_error) {
  std::string out = "Impossible de lancer l'installation automatique via ";
  out.append(program);
  out.append(": ");
  out.append(io_error);
  return out;
}

std::string err_unauthorized_mod_delete(std::string_view file_name, std::string_view io_error) {
  std::string out = "Impossible de supprimer le mod non autorisé ";
  out.append(file_name);
  out.append(": ");
  out.append(io_error);
  return out;
}

// Used when an offer's signature is neither minisign text nor valid Base64; the Base64 decoder's
// message follows the phrase.
std::string err_update_signature_invalid(std::string_view base64_error) {
  return join("Signature de mise à jour invalide : ni signature Minisign ni Base64: ", base64_error);
}

std::string err_update_signature_utf8(std::string_view utf8_error) {
  return join("Signature de mise à jour invalide : le Base64 décodé n'est pas du texte UTF-8: ", utf8_error);
}

}  // namespace pellux::util
