#pragma once
// The server profiles' error texts, built from the underlying failure's own text.
#include <string>
#include <string_view>

namespace pellux::server_profiles {

// A mod that the server profile does not allow could not be removed.
inline std::string err_unauthorized_mod_delete(std::string_view file_name, std::string_view io_error) {
  std::string text = "Impossible de supprimer le mod non autorisé ";
  text.append(file_name).append(": ").append(io_error);
  return text;
}

// A personal file (path relative to the game folder) could not be kept aside or put back.
inline std::string err_personal_file_copy(std::string_view file, std::string_view io_error) {
  std::string text = "Impossible de copier le fichier personnel ";
  text.append(file).append(": ").append(io_error);
  return text;
}

// A pack file (its path in the game folder) could not be read or put in place.
inline std::string err_pack_file_write(std::string_view file, std::string_view io_error) {
  std::string text = "Impossible d'écrire le fichier du pack ";
  text.append(file).append(": ").append(io_error);
  return text;
}

// A personal folder (relative to the game folder, or a backup folder by its full path) could not be
// read or made.
inline std::string err_personal_folder(std::string_view folder, std::string_view io_error) {
  std::string text = "Impossible d'accéder au dossier personnel ";
  text.append(folder).append(": ").append(io_error);
  return text;
}

}  // namespace pellux::server_profiles
