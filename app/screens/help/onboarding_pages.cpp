/*
 * Builds the onboarding texts once and hands out a reference to them. The first call of
 * onboardingPages() runs build(), which passes each title, text and point through t(); later calls
 * return the same vector. The order of the entries matters, because the onboarding screen uses one
 * index for the page, its mark and its title. The texts stay in the language that was active at
 * the first call, so a translator has to be installed before it.
 */
#include "screens/help/onboarding_pages.h"

#include <QCoreApplication>

namespace koravel {

namespace {

// Free functions have no tr() of their own, so the translation context is named here; translations
// are looked up under exactly this name. Where none is found, translate() returns the given text,
// and the Turkish wording shows.
QString t(const char* text) { return QCoreApplication::translate("OnboardingPages", text); }

// The entries fill OnboardingPageData by position: icon, accent, title, text, points. Title and
// text are both QString, so swapping them would still compile. The screen escapes the body text
// and the points and sets the title as plain text, so markup written here would show as typed. It
// draws the points from two on; a single point would not appear.
std::vector<OnboardingPageData> build()
{
    // The figures are fixed words, not read from the code that calculates, so a changed rule such
    // as the 283, 60 or 21 days has to be changed here as well. The sample on the earnings page
    // must stay consistent in itself: 600 litres from 20 animals is 30 litres each, and 30 litres
    // at 20 ₺ is 600 ₺ for each animal.
    return {
        {QStringLiteral("agriculture"),
         QColor(0x89, 0xD7, 0xA1),
         t("KRVL’ye Hoş Geldiniz"),
         t("Koravel; hayvanlarınızı, aşılarını, üreme takvimini ve finansı tek yerden yönetmenizi sağlar. "
           "Burada her bölümün ne işe yaradığı yazılı olarak özetlenir; uygulamayı gezerek tanımak isterseniz "
           "“Daha → Rehberli Tur”u başlatın."),
         {t("Soldaki menüde beş bölüm var: Hayvanlar, Finans, Raporlar, Verimlilik ve Daha."),
          t("Tüm hesaplamalar sizin için otomatik yapılır; siz sadece tarihleri girersiniz.")}},
        {QStringLiteral("pets"),
         QColor(0x75, 0xD4, 0xE7),
         t("Hayvanlar"),
         t("“Hayvanlar” bölümünden sürünüzü kaydedin. Listenin sağ altındaki “+” düğmesiyle yeni hayvan eklersiniz."),
         {t("Hayvan No ve Küpe No ile her hayvanı benzersiz tanımlarsınız."),
          t("Doğum tarihi girilirse yaş ve düve/anaç durumu otomatik hesaplanır."),
          t("Bir hayvana giren yavru, anası bu hayvan olacak şekilde bağlanır; detayda annesi ve yavruları "
            "görünür."),
          t("Tedavi girdiğiniz hayvanın kartında sütün ve kesimin hangi güne kadar beklemesi gerektiği yazar."),
          t("Sattığınız veya kaybettiğiniz hayvanı “Durum” alanından işaretlersiniz.")}},
        {QStringLiteral("favorite_border"),
         QColor(0xC3, 0xA9, 0xF5),
         t("Üreme Takibi"),
         t("Hayvan detayından tohumlama ve doğum olaylarını girin; sistem önemli tarihleri sizin yerinize "
           "hesaplar ve hatırlatır."),
         {t("Tohumlama tarihi + 283 gün → tahmini buzağılama tarihi."),
          t("Buzağılamadan 60 gün önce kuru döneme geçiş hatırlatması gelir."),
          t("Tohum tutmadıysa “Tutmadı” işaretleyin; ~21 gün sonrası için tekrar kızgınlık tarihi otomatik "
            "kurulur.")}},
        {QStringLiteral("vaccines"),
         QColor(0xE0, 0xA8, 0x66),
         t("Aşı ve Vitaminler"),
         t("Önce “Daha” bölümünden aşı/vitamin türlerini (ad + tekrar aralığı) tanımlarsınız. Sonra hayvana "
           "uyguladığınız tarihi girersiniz."),
         {t("İlk uygulama tarihinden itibaren bir sonraki tarih otomatik hesaplanır."),
          t("Her tekrardan sonra takvim zinciri kendiliğinden devam eder."),
          t("Aynı aşıyı birden çok hayvana “Toplu Uygula” ile tek seferde girebilirsiniz.")}},
        {QStringLiteral("account_balance_wallet"),
         QColor(0x7F, 0xB8, 0xF0),
         t("Finans Girişi"),
         t("“Finans” bölümünün üstündeki kartlardan veri girişi yaparsınız; panel gelir-gider ve kâr/zararı "
           "özetler."),
         {t("Süt Girişi: günlük süt miktarı, litre fiyatı, yağ/protein ve sağmal hayvan sayısı."),
          t("Giderler: aylık gider kalemleri (yem, ilaç, vb.). Hayvan başı maliyet bu giderlerden hesaplanır."),
          t("Yıllık Giderler: yılda bir ödenen sabit giderler."),
          t("Borçlar: yem/veteriner borçları; ödeme yaptıkça bakiye düşer.")}},
        {QStringLiteral("savings"),
         QColor(0xE6, 0xC8, 0x5C),
         t("Hayvan Başı Kazanç"),
         t("Süt Girişi’nde sağmal hayvan sayısını da yazarsanız uygulama bir hayvanın o gün size ne "
           "kazandırdığını hesaplar. Tek yapmanız gereken aylık giderlerinizi (yem, elektrik, işçilik…) "
           "“Giderler”e girmek."),
         {t("Ayın giderleri (yem dahil) güne ve sağmal hayvana bölünür: günlük maliyet ve Yem payı / Diğer "
            "giderler payı ayrı ayrı gösterilir."),
          t("Gelirden maliyet düşülür: “Net kâr / hayvan” yeşilse hayvan size kazandırıyor, kırmızıysa o gün "
            "zarar yazıyor."),
          t("Başa baş süt fiyatı ve başa baş verim, o günkü maliyeti çıkarmak için gereken en düşük litre "
            "fiyatını ve hayvan başı en az sütü söyler."),
          t("Örnek: 20 hayvan, 600 litre, 20 ₺/L → hayvan başı 30 litre, 600 ₺ gelir."),
          t("Ay özetindeki “Ay neti”, Finans panelindeki kâr/zararla aynıdır: ayın tüm giderleri düşülür, süt "
            "girmediğiniz günlerin payı da dahildir."),
          t("Gider girmediğiniz bir ayın maliyeti 0 ₺ görünür; yem maliyetinin görünmesi için “Giderler”e Yem "
            "kalemini girin."),
          t("Formu doldururken kutu anında güncellenir; kayıtlı bir güne tıklayınca o günün dökümü açılır."),
          t("Süt kaydının yanındaki kalem simgesiyle eski bir günü düzenleyebilirsiniz.")}},
        {QStringLiteral("notifications"),
         QColor(0xF2, 0x9C, 0xB0),
         t("Bildirimler"),
         t("Yaklaşan aşı, kuru dönem ve buzağılama tarihleri için hatırlatma alırsınız — her bildirim "
           "“Hayvan No / Küpe No” ile gelir."),
         {t("Sağ üstteki zil, okunmamış bildirimlerin sayısını gösterir; tıklayınca son bildirimler açılır."),
          t("Bir hayvanla ilgili bildirime tıklayınca o hayvanın detayı açılır; tüm liste “Daha → Bildirimler”de."),
          t("Yeni hatırlatmalar bilgisayarın bildirimlerinde de görünür. “Daha → Ayarlar”da pencere kapatılınca "
            "saatin yanındaki simgede çalışmaya devam etmeyi ve oturum açılınca başlatmayı açabilirsiniz."),
          t("Yaklaşan tarihleri kendi takviminizde görmek için “Daha → Ayarlar → Takvime Aktar” ile bir takvim "
            "dosyası kaydedip Outlook, Thunderbird veya Google Takvim'e aktarın."),
          t("Artık başlamaya hazırsınız — iyi çalışmalar!")}},
    };
}

}  // namespace

// The reference stays valid until the program's static objects are destroyed, and the vector
// behind it does not change, so callers may keep references to entries instead of copying them.
const std::vector<OnboardingPageData>& onboardingPages()
{
    // A static inside the function is initialised at the first call, and once even if threads race
    // for it. At namespace scope build() would run before main(), when no translator is installed
    // yet.
    static const std::vector<OnboardingPageData> pages = build();
    return pages;
}

}  // namespace koravel
