// The runtime's and the window library's own texts (French), in one place.
#pragma once

namespace consts {
// Texts with placeholders are printf formats: whoever changes the number, order or type of the
// placeholders must change the arguments passed to Format as well, or vsnprintf reads the wrong
// ones.
inline constexpr const char* SFCreateError = "Impossible de créer le fichier \"%s\". %s";
// %lu needs an unsigned long, hence the cast in RaiseOSError; %s receives SysErrorMessage's text.
inline constexpr const char* SOSError = "Erreur système.  Code : %lu.\r\n%s";
// Used unformatted by RaiseOSError for code 0, so it must stay free of placeholders.
inline constexpr const char* SUnkOSError = "Un appel à une fonction du système d'exploitation a échoué";
inline constexpr const char* SPropertyOutOfRange = "Propriété %s hors limites";
inline constexpr const char* SOutOfRange = "La valeur doit être comprise entre %d et %d";
inline constexpr const char* SMsgDlgOK = "OK";
inline constexpr const char* SUnknownProperty = "Erreur de lecture de %s : la propriété %s n'existe pas (ligne %d)";
inline constexpr const char* SInvalidPropertyValue = "Valeur incorrecte pour la propriété %s (ligne %d)";
inline constexpr const char* SMethodNotFound = "Erreur de lecture de %s.%s : la méthode %s n'existe pas (ligne %d)";
inline constexpr const char* SClassNotFound = "Erreur de lecture de %s : la classe %s est introuvable (ligne %d)";
inline constexpr const char* SFormSyntax = "Erreur de lecture de la description de %s : %s";
inline constexpr const char* SResNotFound = "Ressource %s introuvable";
}  // namespace consts
