/*
 * Serves the user interface texts in three languages out of one table compiled into the program. A
 * text is addressed by a single number, thousands for the language and the remainder for the
 * position in its row, and a number outside the table gives an empty string. The first request
 * converts the whole table to Windows-1250, and later ones copy from that converted table. Listing
 * the languages relies on the same empty result to know where to stop. The free loadtext adds the
 * current interface language from settingsstate, so callers there need just the position.
 */
#include "base/texts.h"

#include <array>
#include <string_view>

#include "formats/cp1250.h"

namespace {

// Kept as UTF-8 here and converted to Windows-1250 once, at first use.
constexpr int textcount = 79;
// The row's place fixes its base: row 0 is 1000, row 1 is 2000, row 2 is 3000. A further language
// needs its row at the end, this count raised, and a code in languagecode; gamelanguagebase in the
// settings also names its bases one by one.
constexpr int languagecount = 3;

// A text's place in its row is its number in the txt enum, so new texts go at the end of all three
// rows, together with a new enum value and a higher textcount. Inserting one in the middle would
// shift every later text. A row with too many entries does not compile, but one with too few does,
// and its last texts are then empty. As an example, row 1, place 7 is "&OK", number 2007.
constexpr std::array<std::array<std::string_view, textcount>, languagecount> table = {{
    {{
        "Čeština",  // 0
        "Překladač Zelkra Basicu",  // 1
        "&Program",  // 2
        "&Spustit",  // 3
        "Na&stavení",  // 4
        "Prostř&edí",  // 5
        "Provedené změny se projeví až poté, co znovu spustíte program.",  // 6
        "&Ok",  // 7
        "Zrušit",  // 8
        "&jazyk",  // 9
        "Nastavení prostředí",  // 10
        "Nastavení hlasu",  // 11
        "&Hlasy",  // 12
        "&Výška",  // 13
        "&Rychlost",  // 14
        "Hla&sitost",  // 15
        "Zvolit hl&as",  // 16
        "Za&vřít",  // 17
        "Používání hlasu není povoleno. Povolit jej můžete v menu Nastavení/Zvuky.",  // 18
        "Hlas vybrán.",  // 19
        "&Zvuky",  // 20
        "Nastavení zvuků",  // 21
        "Povolit &hlas",  // 22
        "Vlož data",  // 23
        "czech",  // 24
        "hotovo",  // 25
        "Obrazovka",  // 26
        "Používat hlas SA&PI5",  // 27
        "H&lasitost zvuků",  // 28
        "prázdný řádek",  // 29
        "konec obrazovky",  // 30
        "řádek",  // 31
        "sloupec",  // 32
        "Kon&ec",  // 33
        "Ná&pověda",  // 34
        "O progr&amu",  // 35
        "O programu",  // 36
        "verze",  // 37
        "&Hlas",  // 38
        "Zvuky &Zelkry",  // 39
        "Nelze povolit hlas. Žádné hlasy nejsou k dispozici.",  // 40
        "Obrazovka je plná.",  // 41
        "Nelze nalézt soubor",  // 42
        "Nelze nalézt hlas uvedený v ini souboru:",  // 43
        "Prosím přepiš",  // 44
        "U&končit program",  // 45
        "&Braillská klávesnice",  // 46
        "Čtečka &obrazovky",  // 47
        "&Automaticky",  // 48
        "&Vlastní hlas pro vše",  // 49
        "Vstupní řádek",  // 50
        "Prohlížení obrazovky",  // 51
        "Jazyk &hry",  // 52
        "Če&ština, jako v zápisníku",  // 53
        "Jazyk &rozhraní",  // 54
        "&Jak hrát",  // 55
        "Jak hrát",  // 56
        "Chyba syntaxe",  // 57
        "Nesouhlasí typ",  // 58
        "Došla data v DATA",  // 59
        "RETURN bez GOSUB",  // 60
        "NEXT bez FOR",  // 61
        "Dělení nulou",  // 62
        "Nedovolené volání funkce",  // 63
        "Index mimo rozsah",  // 64
        "Nedefinované číslo řádku",  // 65
        "Přetečení",  // 66
        "Nedostatek paměti",  // 67
        "Příliš dlouhý řetězec",  // 68
        "Přerušeno",  // 69
        "FOR bez NEXT",  // 70
        "WHILE bez WEND",  // 71
        "WEND bez WHILE",  // 72
        "Dvojí definice",  // 73
        "%1 na řádku %2",  // 74
        "&Otevřít program...",  // 75
        "Otevřít program v Basicu",  // 76
        "Programy v Basicu",  // 77
        "Program nelze přečíst:",  // 78
    }},
    {{
        "English",  // 0
        "Zelkra Basic Interpreter",  // 1
        "&Program",  // 2
        "&Start",  // 3
        "&Settings",  // 4
        "&Environment",  // 5
        "Your changes will be applied after you restart the program.",  // 6
        "&OK",  // 7
        "Cancel",  // 8
        "&Language",  // 9
        "environment settings",  // 10
        "Voice settings",  // 11
        "&Voices",  // 12
        "&Pitch",  // 13
        "&Speed",  // 14
        "Vo&lume",  // 15
        "&Choose voice",  // 16
        "&Close",  // 17
        "The voice is turned off. You can turn it on in the Sounds dialog, menu Settings",  // 18
        "Voice selected.",  // 19
        "&Sounds",  // 20
        "Sounds settings",  // 21
        "Use the &voice",  // 22
        "Enter data",  // 23
        "english",  // 24
        "ready",  // 25
        "Screen",  // 26
        "Use SA&PI5 voice",  // 27
        "Sound vo&lume",  // 28
        "empty line",  // 29
        "end of screen",  // 30
        "line",  // 31
        "column",  // 32
        "&Exit",  // 33
        "Hel&p",  // 34
        "&About",  // 35
        "About",  // 36
        "version",  // 37
        "&Voice",  // 38
        "&Zelkra sounds",  // 39
        "Can't allow voice, no voices are available",  // 40
        "The screen is full.",  // 41
        "Can't find the file",  // 42
        "Can't find the voice specified in the ini file:",  // 43
        "Please retype",  // 44
        "E&xit program",  // 45
        "&Braille keyboard",  // 46
        "Screen &reader",  // 47
        "&Automatic",  // 48
        "&Own voice for everything",  // 49
        "Input line",  // 50
        "Screen review",  // 51
        "&Game language",  // 52
        "&Czech, as the notetaker",  // 53
        "The &interface language",  // 54
        "How to &play",  // 55
        "How to play",  // 56
        "Syntax error",  // 57
        "Type mismatch",  // 58
        "Out of DATA",  // 59
        "RETURN without GOSUB",  // 60
        "NEXT without FOR",  // 61
        "Division by zero",  // 62
        "Illegal function call",  // 63
        "Subscript out of range",  // 64
        "Undefined line number",  // 65
        "Overflow",  // 66
        "Out of memory",  // 67
        "String too long",  // 68
        "Break",  // 69
        "FOR without NEXT",  // 70
        "WHILE without WEND",  // 71
        "WEND without WHILE",  // 72
        "Duplicate Definition",  // 73
        "%1 in %2",  // 74
        "&Open program...",  // 75
        "Open a BASIC program",  // 76
        "BASIC programs",  // 77
        "Cannot read the program:",  // 78
    }},
    {{
        "Slovenčina",  // 0
        "Prekladač Zelkra Basicu",  // 1
        "&Program",  // 2
        "&Spustiť",  // 3
        "Na&stavenia",  // 4
        "Prostr&edie",  // 5
        "Vykonané zmeny sa prejavia až po najbližšom spustení programu.",  // 6
        "&Ok",  // 7
        "Zrušiť",  // 8
        "&jazyk",  // 9
        "Nastavenie prostredia",  // 10
        "Nastavenie hlasu",  // 11
        "&Hlasy",  // 12
        "&Výška",  // 13
        "&Rýchlosť",  // 14
        "Hla&sitosť",  // 15
        "Zvoliť hl&as",  // 16
        "Za&vrieť",  // 17
        "Používanie hlasu nie je povolené. Povoliť ho môžete v menu Nastavenia/Zvuky.",  // 18
        "Hlas vybratý.",  // 19
        "&Zvuky",  // 20
        "Nastavenie zvukov",  // 21
        "Povoliť &hlas",  // 22
        "Vlož data",  // 23
        "slovak",  // 24
        "hotovo",  // 25
        "Obrazovka",  // 26
        "Používať hlas SA&PI5",  // 27
        "H&lasitosť zvukov",  // 28
        "prázdny riadok",  // 29
        "koniec obrazovky",  // 30
        "riadok",  // 31
        "stĺpec",  // 32
        "Koni&ec",  // 33
        "&Pomoc",  // 34
        "O progr&ame",  // 35
        "O programe",  // 36
        "verzia",  // 37
        "&Hlas",  // 38
        "Zvuky &Zelkry",  // 39
        "Nie je možné povoliť hlas. Žiadne hlasy nie sú k dispozícii.",  // 40
        "Obrazovka je plná.",  // 41
        "Nie je možné nájsť súbor",  // 42
        "Nie je možné nájsť hlas, uvedený v ini súbore:",  // 43
        "Prosím prepíš",  // 44
        "U&končiť program",  // 45
        "&Braillská klávesnica",  // 46
        "Čítačka &obrazovky",  // 47
        "&Automaticky",  // 48
        "&Vlastný hlas pre všetko",  // 49
        "Vstupný riadok",  // 50
        "Prezeranie obrazovky",  // 51
        "Jazyk &hry",  // 52
        "Če&ština, ako v zápisníku",  // 53
        "Jazyk &rozhrania",  // 54
        "Ako &hrať",  // 55
        "Ako hrať",  // 56
        "Chyba syntaxe",  // 57
        "Nesúhlasí typ",  // 58
        "Došli dáta v DATA",  // 59
        "RETURN bez GOSUB",  // 60
        "NEXT bez FOR",  // 61
        "Delenie nulou",  // 62
        "Nedovolené volanie funkcie",  // 63
        "Index mimo rozsahu",  // 64
        "Nedefinované číslo riadku",  // 65
        "Pretečenie",  // 66
        "Nedostatok pamäte",  // 67
        "Príliš dlhý reťazec",  // 68
        "Prerušené",  // 69
        "FOR bez NEXT",  // 70
        "WHILE bez WEND",  // 71
        "WEND bez WHILE",  // 72
        "Dvojitá definícia",  // 73
        "%1 na riadku %2",  // 74
        "&Otvoriť program...",  // 75
        "Otvoriť program v Basicu",  // 76
        "Programy v Basicu",  // 77
        "Program nie je možné prečítať:",  // 78
    }},
}};

// The static is built by the lambda on the first call, 3 times 79 strings in one go, and C++
// guarantees that this happens once even with several threads. The returned reference stays valid
// until the program's static objects are destroyed.
const std::array<std::array<std::string, textcount>, languagecount>& converted() {
  static const auto texts = [] {
    std::array<std::array<std::string, textcount>, languagecount> t;
    for (int l = 0; l < languagecount; ++l)
      for (int i = 0; i < textcount; ++i) {
        std::string s = utf8tocp1250(table[std::size_t(l)][std::size_t(i)]);
        // The cut to 255 bytes comes after the conversion, when each character is one byte.
        // Cutting the UTF-8 form could split a character in two.
        if (s.size() > 255) s.resize(255);
        t[std::size_t(l)][std::size_t(i)] = std::move(s);
      }
    return t;
  }();
  return texts;
}

}  // namespace

// Splits base + index into a row and a place. Base 2000 with index 44 is 2044: the remainder 44 is
// the place, 2044 / 1000 - 1 = 1 is the row, and the result is "Please retype". The sum is made in
// long long, so two large ints cannot overflow.
std::string TResourceLocalizer::loadtext(int base, int index) {
  // Numbers are base + index, so base 1000 with index 1000 is text 2000 + 0.
  long long number = static_cast<long long>(base) + index;
  // Numbers under 1000 are refused first, which keeps both the remainder and the row from being
  // negative. Number 1079 is refused as well, since the last place is 78.
  if (number < 1000 || number % 1000 >= textcount) return "";
  long long language = number / 1000 - 1;
  // Number 4000 gives row 3, one past the last, and so an empty string; listlanguages ends on
  // this.
  if (language >= languagecount) return "";
  return converted()[std::size_t(language)][std::size_t(number % 1000)];
}

// Replaces whatever the list held. The pairs come in table order, with bases 1000, 2000 and 3000.
void TResourceLocalizer::listlanguages(std::vector<std::pair<std::string, int>>& list) {
  list.clear();
  for (int base = 1000;; base += 1000) {
    std::string name = loadtext(base, 0);
    // The loop has no other end than this, so place 0 of each row must not be empty: a language
    // without its own name would hide itself and the languages after it.
    if (name.empty()) break;
    list.emplace_back(std::move(name), base);
  }
}

#include "base/settings.h"

// Written out apart from the table, so it has to be kept in step with the rows by hand.
std::string languagecode(int base) { return base == 1000 ? "cs" : base == 2000 ? "en" : base == 3000 ? "sk" : ""; }

// Looks at langbase on each call: after setlangbase the next call answers in the new language,
// while strings fetched earlier stay as they were.
std::string loadtext(int index) { return TResourceLocalizer::loadtext(settingsstate.langbase, index); }

