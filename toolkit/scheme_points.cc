#include "toolkit/scheme_points.h"

#include <array>
#include <cstdlib>

#include "common/cp866.h"
#include "common/file_io.h"
#include "toolkit/screen_texts.h"

namespace lodex {
namespace {

struct PointDef {
  int col;
  int row;
  const char* description;  // UTF-8, unpadded
};

// Slot 0 is unused so that the table reads by point number.
constexpr std::array<PointDef, kSchemePointCount + 1> kPoints = {{
    {0, 0, ""},
    {2, 8, " M_d - момент, прикладываемый человеком-оператором"},
    {7, 8, " alpha_d\"\" - ускорение рукоятки управления"},
    {11, 8, " alpha_d\" - скорость рукоятки управления"},
    {14, 8, " alpha_d - положение рукоятки управления"},
    {17, 8, " teta - ошибка рассогласования по углу"},
    {21, 2, " delta_a_d\"\"inv - инвариантный вход по ускорению"},
    {21, 4, " delta_a_d\"inv - инвариантный вход по скорости"},
    {21, 8, " U_out - выходное напряжение чувствительного элемента"},
    {22, 18, " delta_a_o_os - главная обратная связь"},
    {23, 6, " delta_SUMM inv - суммарная поправка инвариантных входов"},
    {23, 10, " delta_SUMM os - суммарная поправка обратной связи"},
    {24, 8, " teta_kor_os+inv - входное напряжение электронного усилителя"},
    {28, 8, " U_inp_pk - входное напряжение последовательной коррекции"},
    {29, 16, " delta a_o\"\" os - обратная связь по ускорению"},
    {38, 14, " delta a_o\" os - обратная связь по скорости"},
    {54, 12, " delta om_dv os - противо-ЭДС"},
    {60, 8, " M_dv - момент, развиваемый двигателем"},
    {62, 5, " M_tr - момент вязкого трения"},
    {63, 8, " M_dv SUMM - выходной момент вала двигателя"},
    {68, 8, " omega_dv - скорость вала двигателя"},
    {73, 8, " omega_o - скорость объекта"},
    {77, 8, " alpha_o - положение объекта"},
}};

constexpr std::size_t kDescriptionWidth = 64;

const PointDef& Point(int k) {
  // A point off the scheme is the caller's fault, never the data's: the
  // program stops here (the terminal is given back on the way out) rather
  // than read past the table.
  if (k < 1 || k > kSchemePointCount) std::abort();
  return kPoints[k];
}

}  // namespace

int SchemePointCol(int k) { return Point(k).col; }
int SchemePointRow(int k) { return Point(k).row; }

const std::string& SchemePointDescription(int k) {
  static const auto texts = [] {
    std::array<std::string, kSchemePointCount + 1> out;
    for (int i = 1; i <= kSchemePointCount; ++i) {
      out[i] = PaddedCp866(kPoints[i].description, kDescriptionWidth);
    }
    return out;
  }();
  Point(k);
  return texts[k];
}

Result<std::string> ReadPictureFile(const std::filesystem::path& path) {
  return ReadWholeFile(path, kPictureFileLimit);
}

}  // namespace lodex
