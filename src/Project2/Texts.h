// The updater's own texts and built-in names, in one place (Windows-1252 at run time).
#pragma once

namespace texts {
inline constexpr const char* kMutexName = "project_omnisal";
inline constexpr const char* kGameName = "dravik.exe";
inline constexpr const char* kBackupName = "DravikAncien.exe";
inline constexpr const char* kGamePath = "/dravik.exe";

inline constexpr const char* SDeletingBackup = "Suppression de DravikAncien.exe s'il existe déjà ...";
inline constexpr const char* SFailure = "Échec, redémarrez l'ordinateur et essayez de nouveau !";
inline constexpr const char* SDownloading = "Téléchargement en cours ... Ne touchez plus à rien !";
inline constexpr const char* SLaunching = "Exécution de la nouvelle version de Dravik-Dazeze ...";
inline constexpr const char* SErrorPrefix = "Erreur : ";
}  // namespace texts
