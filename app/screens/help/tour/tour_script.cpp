/*
 * Supplies the texts and order of the guided tour as plain data. An entry can name an anchor to
 * point at and a destination to open, and sets the corner radius of the cut-out. The tour view
 * walks the list by position, and steps of one destination stand next to each other, so it is not
 * left and reopened on the way. An entry whose anchor is not drawn in time is skipped by the view,
 * so the other texts have to make sense without it.
 */
#include "screens/help/tour/tour_script.h"

#include <QObject>

#include "screens/care/care_anchors.h"
#include "screens/finance/finance_anchors.h"
#include "screens/herd/herd_anchors.h"
#include "screens/notifications/notification_anchors.h"
#include "screens/reports/report_anchors.h"
#include "screens/shell/shell_anchors.h"

namespace koravel {

namespace {

// Rounds the cut-out, which is larger than the anchored widget by the step's margin of 6 on each
// side. The step for adding an animal takes this radius too.
constexpr double tabRadius = 20;  // the sidebar and its entries
// Equals the default of TourStep::cornerRadius. Steps without an anchor are given it as well, but
// it has no effect there, since no cut-out is drawn for them.
constexpr double controlRadius = 14;

// Fills only the fields the guided tour uses. The others keep their defaults: control stays null
// and ownControl false, so the anchor alone decides whether the step points at something. Pass {}
// as anchor for a bubble without a spotlight, and {} as tab to leave the current destination in
// front. The id is read as Latin-1, so keep it plain ASCII; the texts arrive already translated.
TourStep step(const char* id, std::optional<TourAnchor> anchor, std::optional<int> tab, double radius, QString title,
              QString body)
{
    // Designated initialisers have to follow the order in which TourStep declares its members, so
    // reordering fields there means reordering them here.
    return {.id = QString::fromLatin1(id),
            .title = std::move(title),
            .body = std::move(body),
            .anchor = anchor,
            .tab = tab,
            .cornerRadius = radius};
}

}  // namespace

// The texts pass through tr() while the list is built, so they are in the language installed at
// that moment; a running tour keeps its strings.
std::vector<TourStep> guidedTourSteps()
{
    // The tab numbers run 0, 1, 2, 4, and the first step has none, so it opens over whatever
    // destination is in front. Three steps have no anchor: welcome, animal-detail and
    // finance-animal-profit. The sum in the last of these must stay consistent when edited: 600
    // litres from 20 animals is 30 each, which at 20 ₺ a litre makes the 600 ₺ quoted.
    return {
        step(
            "welcome", {}, {}, controlRadius, QObject::tr("KRVL’ye hoş geldiniz"),
            QObject::tr("Kısa bir tur atalım: her bölümü yerinde, düğmesini göstererek anlatacağım. İstediğiniz an "
                        "“Turu kapat” diyebilir, turu daha sonra “Daha → Rehberli Tur”dan yeniden başlatabilirsiniz.")),
        step("navigation", ShellAnchors::navigationBar, 0, tabRadius, QObject::tr("Beş bölüm"),
             QObject::tr("Uygulama beş bölümden oluşur: Hayvanlar, Finans, Raporlar, Verimlilik ve Daha. Aralarında "
                         "buradan geçersiniz.")),
        step(
            "tab-animals", HerdAnchors::tabAnimals, 0, tabRadius, QObject::tr("Hayvanlar"),
            QObject::tr("Sürünüzün tamamı bu bölümde durur. Listede her hayvanın numarası, küpesi ve durumu görünür.")),
        step("animal-add", HerdAnchors::animalAdd, 0, tabRadius, QObject::tr("Yeni hayvan ekleme"),
             QObject::tr("Sürüye yeni hayvanı buradan eklersiniz. Hayvan No ve Küpe No her hayvanı benzersiz tanımlar; "
                         "doğum tarihini girerseniz yaş ve buzağı/düve/anaç durumu kendiliğinden hesaplanır.")),
        step("animal-search", HerdAnchors::animalSearch, 0, controlRadius, QObject::tr("Arama"),
             QObject::tr("Hayvan numarasını ya da küpe numarasını yazarak aradığınız kaydı anında bulursunuz.")),
        step("animal-filters", HerdAnchors::animalFilters, 0, controlRadius, QObject::tr("Kategori süzgeçleri"),
             QObject::tr("Listeyi buzağı, düve, anaç veya kuru dönemdeki hayvanlara göre süzebilirsiniz.")),
        step("animal-detail", {}, 0, controlRadius, QObject::tr("Üreme ve aşı takibi"),
             QObject::tr("Listede bir hayvana tıklayınca detayı yanında açılır; tohumlama, doğum, aşı ve vitamin kayıtlarını "
                         "oradan girersiniz. Tohumlama tarihinden 283 gün sonrası tahmini buzağılama olarak "
                         "hesaplanır, kuru döneme geçiş 60 gün öncesinden hatırlatılır. Tohum tutmadıysa “Tutmadı” "
                         "işaretlemeniz yeter: yaklaşık 21 gün sonrası için tekrar kızgınlık tarihi kendiliğinden "
                         "kurulur.")),
        step("tab-finance", FinanceAnchors::tabFinance, 1, tabRadius, QObject::tr("Finans"),
             QObject::tr("Süt geliri, giderler ve borçlar bu bölümde toplanır; panel size aylık kâr/zararı çıkarır.")),
        step(
            "finance-entries", FinanceAnchors::financeEntryCards, 1, controlRadius, QObject::tr("Veri girişi"),
            QObject::tr("Günlük sütü, aylık giderleri, yılda bir ödenen sabit giderleri ve yem/veteriner borçlarını bu "
                        "dört karttan girersiniz.")),
        step("finance-animal-profit", {}, 1, controlRadius, QObject::tr("Hayvan başı kazanç"),
             QObject::tr("Süt Girişi’nde sağmal hayvan sayısını yazarsanız, uygulama aylık giderlerinizi (yem dahil) "
                         "güne ve hayvana bölüp bir hayvanın günlük maliyetini ve net kârını gösterir. Örneğin 20 "
                         "hayvandan 600 litre sütü 20 ₺’den satarsanız hayvan başı gelir 600 ₺’dir; maliyet düşülünce "
                         "kalan, o hayvanın size kazandırdığıdır. Bunun için “Giderler”e yem, elektrik gibi aylık "
                         "giderleri girmeniz yeterli.")),
        step("finance-month", FinanceAnchors::financeMonth, 1, controlRadius, QObject::tr("Ay seçimi ve özet"),
             QObject::tr("Buradan ay/yıl seçersiniz; altındaki kartlarda o ayın geliri, gideri ve kâr/zararı, aşağıda "
                         "da gider dağılımı ile yıllık trend çıkar.")),
        step("tab-reports", ReportAnchors::tabReports, 2, tabRadius, QObject::tr("Raporlar"),
             QObject::tr("Anaç hayvanların yaşı, doğurduğu buzağı sayısı ve son üreme olayları bu bölümde tek listede "
                         "görünür.")),
        step("report-export", ReportAnchors::reportExport, 2, controlRadius, QObject::tr("Dışa aktarma"),
             QObject::tr("Raporu PDF ya da Excel dosyası olarak bilgisayarınıza kaydedebilirsiniz — kayıt tutarken ya "
                         "da veteriner/süt birliğiyle konuşurken işinizi görür.")),
        step("tab-more", ShellAnchors::tabMore, 4, tabRadius, QObject::tr("Daha"),
             QObject::tr("Süt girişi, aşı ve vitamin türleri, ilaçlar, bildirimler, yardım ve hesap işlemleri bu "
                         "bölümde.")),
        step("more-care-types", CareAnchors::moreVaccineTypes, 4, controlRadius, QObject::tr("Aşı ve vitamin türleri"),
             QObject::tr("Önce türü tanımlarsınız: ad + tekrar aralığı (gün). Bir hayvana uyguladığınız tarihi "
                         "girdiğinizde sıradaki tarih bu aralığa göre kurulur ve her tekrarda zincir kendiliğinden "
                         "devam eder.")),
        step("more-notifications", NotificationAnchors::moreNotifications, 4, controlRadius, QObject::tr("Bildirimler"),
             QObject::tr("Vadesi gelen tüm hatırlatmalar burada birikir. Her bildirim “Hayvan No / Küpe No” ile gelir; "
                         "hangi hayvandan söz ettiğini aramanız gerekmez.")),
        step("more-tour", ShellAnchors::moreGuidedTour, 4, controlRadius, QObject::tr("Tur her zaman burada"),
             QObject::tr("Bu turu istediğiniz zaman buradan yeniden başlatabilirsiniz; hemen yanındaki “Yardım / Nasıl "
                         "Kullanılır” kutusunda da her bölümün yazılı özeti var. Hazırsınız — kolay gelsin!")),
    };
}

}  // namespace koravel
