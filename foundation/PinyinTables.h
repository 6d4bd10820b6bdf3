#pragma once
// The constant tables beneath the pinyin helpers (NSString+Pinyin.h).
//
// GB 2312 area codes are row * 100 + column (row and column 1 to 94). Level 1 (codes 1601 to
// 5589) is ordered by pinyin, so it is a list of runs, each a syllable and the code it starts at,
// written here. Level 2 (rows 56 to 87) and the first letters of U+4E00 to U+9FA5 come from a
// reading list: they live in PinyinTableData.cpp, which scripts/gen-pinyin-tables writes with a
// generator built on PinyinTables.cpp, so the library and the generator share the syllables.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Every level-1 syllable with the area code its run starts at, in code order. A run ends where
// the next begins; the last ends at 5589.
#define VELNORIA_PINYIN_LEVEL1(X) \
  X(A, 1601) X(AI, 1603) X(AN, 1616) X(ANG, 1625) X(AO, 1628) X(BA, 1637) X(BAI, 1655) \
  X(BAN, 1663) X(BANG, 1678) X(BAO, 1690) X(BEI, 1713) X(BEN, 1728) X(BENG, 1732) X(BI, 1738) \
  X(BIAN, 1762) X(BIAO, 1774) X(BIE, 1778) X(BIN, 1782) X(BING, 1788) X(BO, 1803) X(BU, 1822) \
  X(CA, 1833) X(CAI, 1834) X(CAN, 1845) X(CANG, 1852) X(CAO, 1857) X(CE, 1862) X(CENG, 1867) \
  X(CHA, 1869) X(CHAI, 1880) X(CHAN, 1883) X(CHANG, 1893) X(CHAO, 1912) X(CHE, 1921) \
  X(CHEN, 1927) X(CHENG, 1937) X(CHI, 1952) X(CHONG, 1968) X(CHOU, 1973) X(CHU, 1985) \
  X(CHUAI, 2007) X(CHUAN, 2008) X(CHUANG, 2015) X(CHUI, 2021) X(CHUN, 2026) X(CHUO, 2033) \
  X(CI, 2035) X(CONG, 2047) X(COU, 2053) X(CU, 2054) X(CUAN, 2058) X(CUI, 2061) X(CUN, 2069) \
  X(CUO, 2072) X(DA, 2078) X(DAI, 2084) X(DAN, 2102) X(DANG, 2117) X(DAO, 2122) X(DE, 2134) \
  X(DENG, 2137) X(DI, 2144) X(DIAN, 2163) X(DIAO, 2179) X(DIE, 2188) X(DING, 2201) X(DIU, 2210) \
  X(DONG, 2211) X(DOU, 2221) X(DU, 2228) X(DUAN, 2243) X(DUI, 2249) X(DUN, 2253) X(DUO, 2262) \
  X(E, 2274) X(EN, 2287) X(ER, 2288) X(FA, 2302) X(FAN, 2310) X(FANG, 2327) X(FEI, 2338) \
  X(FEN, 2350) X(FENG, 2365) X(FO, 2380) X(FOU, 2381) X(FU, 2382) X(GA, 2433) X(GAI, 2435) \
  X(GAN, 2441) X(GANG, 2452) X(GAO, 2461) X(GE, 2471) X(GEI, 2488) X(GEN, 2489) X(GENG, 2491) \
  X(GONG, 2504) X(GOU, 2519) X(GU, 2528) X(GUA, 2546) X(GUAI, 2552) X(GUAN, 2555) X(GUANG, 2566) \
  X(GUI, 2569) X(GUN, 2585) X(GUO, 2588) X(HA, 2594) X(HAI, 2601) X(HAN, 2608) X(HANG, 2627) \
  X(HAO, 2630) X(HE, 2639) X(HEI, 2657) X(HEN, 2659) X(HENG, 2663) X(HONG, 2668) X(HOU, 2677) \
  X(HU, 2684) X(HUA, 2708) X(HUAI, 2717) X(HUAN, 2722) X(HUANG, 2736) X(HUI, 2750) X(HUN, 2771) \
  X(HUO, 2777) X(JI, 2787) X(JIA, 2846) X(JIAN, 2863) X(JIANG, 2909) X(JIAO, 2922) X(JIE, 2950) \
  X(JIN, 2977) X(JING, 3003) X(JIONG, 3028) X(JIU, 3030) X(JU, 3047) X(JUAN, 3072) X(JUE, 3079) \
  X(JUN, 3089) X(KA, 3106) X(KAI, 3110) X(KAN, 3115) X(KANG, 3121) X(KAO, 3128) X(KE, 3132) \
  X(KEN, 3147) X(KENG, 3151) X(KONG, 3153) X(KOU, 3157) X(KU, 3161) X(KUA, 3168) X(KUAI, 3173) \
  X(KUAN, 3177) X(KUANG, 3179) X(KUI, 3187) X(KUN, 3204) X(KUO, 3208) X(LA, 3212) X(LAI, 3219) \
  X(LAN, 3222) X(LANG, 3237) X(LAO, 3244) X(LE, 3253) X(LEI, 3255) X(LENG, 3266) X(LI, 3269) \
  X(LIA, 3309) X(LIAN, 3310) X(LIANG, 3324) X(LIAO, 3335) X(LIE, 3348) X(LIN, 3353) \
  X(LING, 3364) X(LIU, 3379) X(LONG, 3390) X(LOU, 3405) X(LU, 3411) X(LUAN, 3445) X(LUE, 3451) \
  X(LUN, 3453) X(LUO, 3460) X(MA, 3472) X(MAI, 3481) X(MAN, 3487) X(MANG, 3502) X(MAO, 3508) \
  X(ME, 3520) X(MEI, 3521) X(MEN, 3537) X(MENG, 3540) X(MI, 3548) X(MIAN, 3562) X(MIAO, 3571) \
  X(MIE, 3579) X(MIN, 3581) X(MING, 3587) X(MIU, 3593) X(MO, 3594) X(MOU, 3617) X(MU, 3620) \
  X(NA, 3635) X(NAI, 3642) X(NAN, 3647) X(NANG, 3650) X(NAO, 3651) X(NE, 3656) X(NEI, 3657) \
  X(NEN, 3659) X(NENG, 3660) X(NI, 3661) X(NIAN, 3672) X(NIANG, 3679) X(NIAO, 3681) X(NIE, 3683) \
  X(NIN, 3690) X(NING, 3691) X(NIU, 3703) X(NONG, 3707) X(NU, 3711) X(NUAN, 3715) X(NUE, 3716) \
  X(NUO, 3718) X(O, 3722) X(OU, 3723) X(PA, 3730) X(PAI, 3736) X(PAN, 3742) X(PANG, 3750) \
  X(PAO, 3755) X(PEI, 3762) X(PEN, 3771) X(PENG, 3773) X(PI, 3787) X(PIAN, 3810) X(PIAO, 3814) \
  X(PIE, 3818) X(PIN, 3820) X(PING, 3825) X(PO, 3834) X(POU, 3842) X(PU, 3843) X(QI, 3858) \
  X(QIA, 3894) X(QIAN, 3903) X(QIANG, 3925) X(QIAO, 3933) X(QIE, 3948) X(QIN, 3953) \
  X(QING, 3964) X(QIONG, 3977) X(QIU, 3979) X(QU, 3987) X(QUAN, 4006) X(QUE, 4017) X(QUN, 4025) \
  X(RAN, 4027) X(RANG, 4031) X(RAO, 4036) X(RE, 4039) X(REN, 4041) X(RENG, 4051) X(RI, 4053) \
  X(RONG, 4054) X(ROU, 4064) X(RU, 4067) X(RUAN, 4077) X(RUI, 4079) X(RUN, 4082) X(RUO, 4084) \
  X(SA, 4086) X(SAI, 4089) X(SAN, 4093) X(SANG, 4103) X(SAO, 4106) X(SE, 4110) X(SEN, 4113) \
  X(SENG, 4114) X(SHA, 4115) X(SHAI, 4124) X(SHAN, 4126) X(SHANG, 4142) X(SHAO, 4150) \
  X(SHE, 4161) X(SHEN, 4173) X(SHENG, 4189) X(SHI, 4206) X(SHOU, 4253) X(SHU, 4263) \
  X(SHUA, 4302) X(SHUAI, 4304) X(SHUAN, 4308) X(SHUANG, 4310) X(SHUI, 4313) X(SHUN, 4317) \
  X(SHUO, 4321) X(SI, 4325) X(SONG, 4341) X(SOU, 4349) X(SU, 4353) X(SUAN, 4365) X(SUI, 4368) \
  X(SUN, 4379) X(SUO, 4382) X(TA, 4390) X(TAI, 4405) X(TAN, 4414) X(TANG, 4432) X(TAO, 4445) \
  X(TE, 4456) X(TENG, 4457) X(TI, 4461) X(TIAN, 4476) X(TIAO, 4484) X(TIE, 4489) X(TING, 4492) \
  X(TONG, 4508) X(TOU, 4521) X(TU, 4525) X(TUAN, 4536) X(TUI, 4538) X(TUN, 4544) X(TUO, 4547) \
  X(WA, 4558) X(WAI, 4565) X(WAN, 4567) X(WANG, 4584) X(WEI, 4594) X(WEN, 4633) X(WENG, 4643) \
  X(WO, 4646) X(WU, 4655) X(XI, 4684) X(XIA, 4725) X(XIAN, 4738) X(XIANG, 4764) X(XIAO, 4784) \
  X(XIE, 4808) X(XIN, 4829) X(XING, 4839) X(XIONG, 4854) X(XIU, 4861) X(XU, 4870) X(XUAN, 4889) \
  X(XUE, 4905) X(XUN, 4911) X(YA, 4925) X(YAN, 4941) X(YANG, 4974) X(YAO, 4991) X(YE, 5012) \
  X(YI, 5027) X(YIN, 5080) X(YING, 5102) X(YO, 5120) X(YONG, 5121) X(YOU, 5136) X(YU, 5156) \
  X(YUAN, 5207) X(YUE, 5227) X(YUN, 5237) X(ZA, 5249) X(ZAI, 5252) X(ZAN, 5259) X(ZANG, 5263) \
  X(ZAO, 5266) X(ZE, 5280) X(ZEI, 5284) X(ZEN, 5285) X(ZENG, 5286) X(ZHA, 5290) X(ZHAI, 5310) \
  X(ZHAN, 5316) X(ZHANG, 5333) X(ZHAO, 5348) X(ZHE, 5358) X(ZHEN, 5368) X(ZHENG, 5384) \
  X(ZHI, 5405) X(ZHONG, 5448) X(ZHOU, 5459) X(ZHU, 5473) X(ZHUA, 5505) X(ZHUAI, 5507) \
  X(ZHUAN, 5508) X(ZHUANG, 5514) X(ZHUI, 5521) X(ZHUN, 5527) X(ZHUO, 5529) X(ZI, 5540) \
  X(ZONG, 5555) X(ZOU, 5562) X(ZU, 5566) X(ZUAN, 5574) X(ZUI, 5576) X(ZUN, 5580) X(ZUO, 5582)

// The syllables that occur only among level-2 characters.
#define VELNORIA_PINYIN_LEVEL2_ONLY(X) X(CEN) X(DIA) X(M) X(N) X(NOU)

namespace foundation::pinyin {

// A syllable: the pinyin of a reading without tone, ü written u, named in upper case. The
// enumerators carry a "k" (kZHONG), as a bare name may be a macro (NAN).
enum class Syllable : std::uint16_t {
#define VELNORIA_PINYIN_LEVEL1_ENUM(name, start) k##name,
#define VELNORIA_PINYIN_LEVEL2_ENUM(name) k##name,
  VELNORIA_PINYIN_LEVEL1(VELNORIA_PINYIN_LEVEL1_ENUM)
  VELNORIA_PINYIN_LEVEL2_ONLY(VELNORIA_PINYIN_LEVEL2_ENUM)
#undef VELNORIA_PINYIN_LEVEL1_ENUM
#undef VELNORIA_PINYIN_LEVEL2_ENUM
  kNone = 0xFFFF,  // no syllable
};

inline constexpr std::size_t kLevel1RunCount = 395;
inline constexpr std::size_t kSyllableCount = 400;

// The syllable's name ("ZHONG"); empty for kNone.
std::string_view syllableName(Syllable s);
// The syllable of that name (upper case); kNone when it is none of the 400.
Syllable syllableNamed(std::string_view name);
// The syllable of the level-1 run that holds the code (1601 to 5589), else kNone.
Syllable level1Syllable(unsigned code);

inline constexpr unsigned kRowLength = 94;
inline constexpr unsigned kLevel1FirstCode = 1601;
inline constexpr unsigned kLevel1LastCode = 5589;
inline constexpr unsigned kLevel2FirstRow = 56;
inline constexpr unsigned kLevel2LastRow = 87;
inline constexpr std::size_t kLevel2Size = (kLevel2LastRow - kLevel2FirstRow + 1) * kRowLength;
inline constexpr char32_t kFirstLetterFirst = 0x4E00;
inline constexpr char32_t kFirstLetterLast = 0x9FA5;
inline constexpr std::size_t kFirstLetterSize = kFirstLetterLast - kFirstLetterFirst + 1;

// The index of a level-2 code's entry, (row - 56) * 94 + column - 1; kLevel2Size for a code
// outside rows 56 to 87 or with a column outside 1 to 94.
std::size_t level2Index(unsigned code);

// ---- generated (PinyinTableData.cpp)

// Each level-2 code's syllable, at level2Index(code); kNone where the reading list has none.
extern const std::array<Syllable, kLevel2Size> kLevel2Syllables;
// The lower-case first letter of the pinyin of each character from U+4E00 to U+9FA5, at
// code point - 0x4E00; '#' where the reading list has none.
extern const std::string_view kFirstLetters;
// Where the generated tables came from ("ICU 72.1 Han-Latin").
extern const std::string_view kTableSource;
// The checksums of the generated tables as the generator wrote them (see tableChecksum).
extern const std::uint64_t kLevel2Checksum;
extern const std::uint64_t kFirstLetterChecksum;

// The level-2 table as text: one line "code SYLLABLE" for each code that has a syllable.
std::string level2Listing(const std::array<Syllable, kLevel2Size>& table);
// 64-bit FNV-1a of the bytes: the checksum of level2Listing and of the first-letter bytes.
std::uint64_t tableChecksum(std::string_view bytes);

}  // namespace foundation::pinyin
