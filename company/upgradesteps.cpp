// The statements of the structure upgrade, in the order they run. Each step can run again
// without harm: columns and indexes are added only when missing and redefinitions give the same
// definition, so an upgrade that stopped part-way completes when it runs again.
#include "company/upgradesteps.h"

#include <stdexcept>

#include "app/schema/schema.h"
#include "platform/rtl/strutils.h"

namespace tb {

namespace {

using company::FieldDef;
using company::FieldKind;

// Steps that are one execution of fixed statement text.
struct TFixedStep {
  // The key AddFixed searches by, not a position. The numbers 1, 6, 12, 14, 15, 17, 18 and 19 are
  // absent here because UpgradeActions builds the steps in those places itself. Number and place
  // in the final list drift apart: step 16 is the sixteenth entry, but step 20 is the
  // twenty-second, because the primary index moves take three entries.
  int Number;
  // Shown while the step runs, and also what the tests use to recognise a step, so a changed
  // wording can change where they stop the upgrade.
  const char* Progress;
  // One text may hold several statements separated by semicolons, and they go out together as a
  // single execution. Step 13, for instance, alters six tables and creates their indexes in one
  // text.
  const char* Statements;
};

// Inside a text the order matters: a column is added before it is redefined or indexed. "add if
// not exists" leaves a column that is already there as it is, whatever its size, so a column that
// must also grow in older directories needs a redefine too. In ARDATA, arpbrnno is added as
// varchar(16) when missing and then redefined as varchar(30), so both cases end with 30. Some
// tables occur in several steps, such as gltran in 13, 27 and its columns only there, so look
// through the whole list before changing a column.
constexpr TFixedStep kFixedSteps[] = {
    {2, "Checking Table Structure for ARDATA.DAT ....", R"sql(alter table ardata add if not exists arpagebydays boolean default True, add if not exists arpreminder boolean default True, add if not exists arpinvoice boolean default True, add if not exists arpodinv boolean default True, add if not exists arpocinv boolean default True, add if not exists arpbrnno varchar(16), add if not exists arpgstdate date, add if not exists arpgstno varchar(16), add if not exists arpsbappno varchar(15), add if not exists arpsbappdate date, add if not exists arpcurrency varchar(4) default 'MYR', add if not exists cwrecord varchar(75), add if not exists arptin varchar(20), add if not exists arpicno varchar(20), add if not exists arppassportno varchar(20), add if not exists arpsstno varchar(20), add if not exists arpexsstno varchar(20), add if not exists arpeinv boolean default False, add if not exists arpcountryrecno integer default 0, add if not exists arpcurrencyrecno integer default 0, add if not exists arpmsicrecno integer default 0, add if not exists arpvaleinv varchar(3) default 'No', add if not exists arpemailstmt boolean default False, add if not exists arpemailinv boolean default False, add if not exists arpemailcn boolean default False, add if not exists arpemaildn boolean default False, add if not exists arpemailqt boolean default False, add if not exists arpemailpo boolean default False, add if not exists arpemailrmd boolean default False, add if not exists arpemailpayh boolean default False, add if not exists arpemailrct boolean default False, redefine arpbrnno varchar(30); create index if not exists cwrecord on ardata (cwrecord); create index if not exists arpvaleinv on ardata (arpvaleinv); )sql"},
    {3, "Checking Table Structure for ARSHIP.DAT ....", R"sql(alter table arship add if not exists shipbrnno varchar(30), add if not exists shiptin varchar(20), add if not exists shipicno varchar(20), add if not exists shippassportno varchar(20); )sql"},
    {4, "Checking Table Structure for APDATA.DAT ....", R"sql(alter table apdata add if not exists arpbrnno varchar(16), add if not exists arpgstdate date, add if not exists arpgstno varchar(16), add if not exists arpsbappno varchar(15), add if not exists arpsbappdate date, add if not exists arptin varchar(20), add if not exists arpicno varchar(20), add if not exists arppassportno varchar(20), add if not exists arpsstno varchar(20), add if not exists arpexsstno varchar(20), add if not exists arpeinv boolean default False, add if not exists arpcurrency varchar(4) default 'MYR', add if not exists arpcountryrecno integer default 0, add if not exists arpcurrencyrecno integer default 0, add if not exists arpmsicrecno integer default 0, add if not exists arpvaleinv varchar(3) default 'No', add if not exists arpemailstmt boolean default False, add if not exists arpemailinv boolean default False, add if not exists arpemailcn boolean default False, add if not exists arpemaildn boolean default False, add if not exists arpemailqt boolean default False, add if not exists arpemailpo boolean default False, add if not exists arpemailrmd boolean default False, add if not exists arpemailpayh boolean default False, add if not exists arpemailrct boolean default False, redefine arpbrnno varchar(30); create index if not exists arpvaleinv on apdata (arpvaleinv); )sql"},
    {5, "Checking Table Structure for ARPGL.DAT...", R"sql(alter table arpgl add if not exists gltranrecno2 integer default -1, add if not exists invdate date, add if not exists invamt decimal(12,2) default 0.00, redefine amt decimal(12,2) default 0.00; create index if not exists gltranrecno2 on arpgl (gltranrecno2); )sql"},
    {7, "Checking Table Structure for REMIND.DAT...", R"sql(alter table remind add if not exists foruserlist memo, add if not exists isdemo boolean default False, add if not exists dodemo varchar(10), redefine desc varchar(100); create index if not exists isdemo on remind (isdemo); )sql"},
    {8, "Checking Table Structure for REPCTRL.DAT...", R"sql(alter table repctrl add if not exists sstr10 varchar(50), add if not exists sstr11 varchar(50), add if not exists sstr12 varchar(50), add if not exists sstr13 varchar(50), add if not exists sstr14 varchar(50), add if not exists sstr15 varchar(50), add if not exists sstr16 varchar(50), add if not exists sstr17 varchar(50), add if not exists sstr18 varchar(50), add if not exists sstr19 varchar(50), add if not exists sstr20 varchar(50), add if not exists sstr21 varchar(50), add if not exists sstr22 varchar(50), add if not exists sstr23 varchar(50), add if not exists sstr24 varchar(50), add if not exists sstr0 varchar(50), add if not exists remarks memo, add if not exists coname varchar(50), redefine reportname varchar(20), add if not exists repdate date, add if not exists float2 float default 0.00, add if not exists prgdate date, add if not exists conumber varchar(15), add if not exists prgmodule varchar(50), add if not exists emailed boolean default False, redefine prgmodule varchar(50); )sql"},
    {9, "Checking Table Structure for SALES.DAT...", R"sql(alter table sales add if not exists wrecno integer, add if not exists qtrecno integer default 0, add if not exists qtno varchar(20), add if not exists do4supp boolean default False, add if not exists cashsale boolean default False, add if not exists csarpname varchar(50), add if not exists csarpadd1 varchar(50), add if not exists csarpadd2 varchar(50), add if not exists csarpadd3 varchar(50), add if not exists csarpcp varchar(50), add if not exists csarphp varchar(20), add if not exists roundamt decimal(12,2) default 0.00, add if not exists fromcsn boolean default False, add if not exists csncproc boolean default False, add if not exists sono varchar(20); create index if not exists qtrecno on sales (qtrecno); create index if not exists fromcsn on sales (fromcsn); create index if not exists csncproc on sales (csncproc);)sql"},
    {10, "Checking Table Structure for SALESDET.DAT...", R"sql(alter table salesdet add if not exists wrecno integer, add if not exists gltran4dep varchar(20), add if not exists do4supp varchar(20), add if not exists invno varchar(20), add if not exists remarks varchar(50), add if not exists impdeclform varchar(30), add if not exists cntryrecno integer default 0, add if not exists currecno integer default 0, add if not exists fxamtexgst float default 0.00000, add if not exists fxamtgst float default 0.00000, add if not exists invdate date, add if not exists csnrecno integer default 0,  add if not exists csnsalerecno integer default 0, redefine adddesc memo, redefine unitp decimal(12,4) default 0.0000, redefine qty decimal(12,4) default 0.0000, redefine impdeclform varchar(30); create index if not exists csnrecno on salesdet (csnrecno); create index if not exists csnsalerecno on salesdet (csnsalerecno); )sql"},
    {11, "Checking Table Structure for ASSET.DAT...", R"sql(alter table asset add if not exists valerror varchar(50), add if not exists disposed boolean default False, add if not exists trantype varchar(10) default 'NONE', add if not exists tranrecno integer default 0, add if not exists sold decimal(20,2) default 0.00, add if not exists assid varchar(10), add if not exists warranty date, add if not exists nomonthbf integer default 0, add if not exists solddate date, add if not exists sname varchar(50); create index if not exists trantype on asset (trantype); create index if not exists tranrecno on asset (tranrecno); )sql"},
    {13, "Checking Table Structures for BATCHNO field....", R"sql(alter table gltran add if not exists batchno integer default 1, add if not exists prnchq boolean default False, add if not exists impgid varchar(10), add if not exists defglrecno integer default 0, redefine valerror varchar(50) default ''; create index if not exists batchno on gltran (batchno); create index if not exists prnchq on gltran (prnchq); create index if not exists impgid on gltran (impgid); alter table gledger add if not exists batchno integer default -1; alter table apledger add if not exists batchno integer default -1; alter table arledger add if not exists batchno integer default -1; alter table arinv add if not exists batchno integer default 1; create index if not exists batchno on arinv (batchno); alter table apinv add if not exists batchno integer default 1, add if not exists porecno integer default 0; create index if not exists batchno on apinv (batchno); create index if not exists porecno on apinv (porecno); )sql"},
    {16, "Checking field structures for BSPLTEMP.DAT...", R"sql(alter table bspltemp add if not exists col6 varchar(26), add if not exists col7 varchar(26), add if not exists col8 varchar(26), add if not exists col9 varchar(26), add if not exists col10 varchar(26), add if not exists col11 varchar(26), add if not exists col12 varchar(26), add if not exists col13 varchar(26), add if not exists coltotal varchar(26); )sql"},
    {20, "Checking field structures for STOKADJ2.DAT...", R"sql(alter table stokadj2 add if not exists expdate date, add if not exists unitamt decimal(12,4) default 0.0000, add if not exists netamt decimal(12,2) default 0.00, redefine unitamt decimal(12,4) default 0.0000, redefine qty decimal(12,4) default 0.0000;)sql"},
    {21, "Checking field structures for STOKMOVE.DAT...", R"sql(alter table stokmove add if not exists avgunitcost decimal(12,4) default 0.0000, add if not exists sellprice decimal(12,2) default 0.00, add if not exists batchrecno integer default 0, redefine avgunitcost decimal(12,4) default 0.0000, redefine unitamt decimal(12,4) default 0.0000, redefine qty decimal(12,4) default 0.0000; )sql"},
    {22, "Checking field structures for STOKRCT2.DAT...", R"sql(alter table stokrct2 redefine unitamt decimal(12,4) default 0.0000, redefine qty decimal(12,4) default 0.0000; )sql"},
    {23, "Checking field structures for STOKOB.DAT...", R"sql(alter table stokob add if not exists valerror varchar(50), redefine unitamt decimal(12,4) default 0.0000, redefine qty decimal(12,4) default 0.0000; )sql"},
    {24, "Checking field structures for QUOTE2.DAT...", R"sql(alter table quote2 add if not exists invno varchar(20), add if not exists invdate date, add if not exists remarks varchar(50), redefine qty decimal(12,4) default 0.0000, redefine unitp decimal(12,4) default 0.0000; )sql"},
    {25, "Checking field structures for PORDER2.DAT...", R"sql(alter table porder2 add if not exists invno varchar(20), add if not exists invdate date, add if not exists remarks varchar(50), add if not exists mancalc boolean default False, redefine qty decimal(12,4) default 0.0000, redefine unitp decimal(12,4) default 0.0000; )sql"},
    {26, "Checking field structures for TAXCODE.DAT...", R"sql(alter table taxcode add if not exists showinhelp boolean default True, add if not exists suppexporder integer default 1, add if not exists gst03mapexp varchar(10), add if not exists gst03maptax varchar(10), add if not exists claimable boolean default True, add if not exists isflatrate boolean default False, redefine type varchar(2) default 'PS', redefine if exists errmsg valerror; )sql"},
    {27, "Checking field structures for GLTRAN.DAT...", R"sql(alter table gltran add if not exists batchrecno integer default 0, add if not exists compdepn boolean default False; create index if not exists compdepn on gltran (compdepn); )sql"},
    {28, "Checking field structures for GLTRAN2.DAT...", R"sql(alter table gltran2 add if not exists taxrecno integer default 0, add if not exists taxdebit decimal(12,2) default 0.00, add if not exists taxcredit decimal(12,2) default 0.00, add if not exists farecno integer default 0, add if not exists fatrnrecno integer default 0, add if not exists dep4supply boolean default False, add if not exists bdrlf boolean default False, add if not exists impgoods boolean default False, add if not exists bdrcv boolean default False, add if not exists cga boolean default False, add if not exists ntadj boolean default False, add if not exists mt6 boolean default False, add if not exists pvcprint boolean default False, add if not exists isdebit boolean default False, add if not exists payos2cr boolean default False, add if not exists otinadj boolean default False, add if not exists oscrinvmt6 boolean default False, add if not exists otoutadj boolean default False; create index if not exists farecno on gltran2 (farecno); create index if not exists fatrnrecno on gltran2 (fatrnrecno);)sql"},
    {29, "Checking field structures for GLEDGER.DAT...", R"sql(alter table gledger add if not exists batchrecno integer default 0; )sql"},
    {30, "Checking Table Structure for BATCH.DAT...", R"sql(alter table batch add if not exists batchid varchar(6) default 'NEW', add if not exists allowedusers memo, add if not exists hide boolean default False; create index if not exists modulebatchid on batch (module,batchid); )sql"},
    {31, "Checking Table Structure for ALEDGER.DAT...", R"sql(alter table aledger add if not exists fatrnrecno integer default 0, add if not exists compdepn boolean default False, add if not exists compdepndate date; create index if not exists fatrnrecno on aledger (fatrnrecno); create index if not exists compdepn on aledger (compdepn); create index if not exists compdepndate on aledger (compdepndate); )sql"},
    {32, "Checking Table Structure for CWBANK.DAT...", R"sql(alter table cwbank add if not exists bankaddress varchar(30) default 'Malaysia', add if not exists bankacno varchar(20) default '1-2345678-90', redefine bankname varchar(30); )sql"},
    {33, "Checking Table Structure for CWCHQ.DAT...", R"sql(alter table cwchq add if not exists cwlogrecno integer default 0; )sql"},
    {34, "Checking Table Structure for ITEM2INV.DAT...", R"sql(alter table item2inv add if not exists dnote boolean default True, add if not exists consol boolean default True, add if not exists invno varchar(20), add if not exists invdate date, add if not exists remarks varchar(50), redefine unitp decimal(12,4) default 0.0000, redefine qty decimal(12,4) default 0.0000; )sql"},
    {35, "Checking Table Structure for GLAC.DAT...", R"sql(alter table glac add if not exists informat boolean default True, add if not exists bsplcol1 decimal(12,2) default 0.00, add if not exists bsplcol2 decimal(12,2) default 0.00; )sql"},
    {36, "Checking Table Structure for EMPLOYEE.DAT...", R"sql(alter table employee add if not exists picname varchar(50); )sql"},
    {37, "Checking Table Structure for ARPTYPE.DAT...", R"sql(alter table arptype add if not exists indcoderecno integer default 0; )sql"},
    {38, "Checking Table Structure for MNPSMAIN.DAT...", R"sql(alter table mnpsmain add if not exists sigfile varchar(50), redefine password varchar(128); )sql"},
    {39, "Checking Table Structure for QUOTE.DAT...", R"sql(alter table quote add if not exists siguserrecno integer default 0, add if not exists attn varchar(60); )sql"},
    {40, "Checking Table Structure for PORDER.DAT...", R"sql(alter table porder add if not exists siguserrecno integer default 0, add if not exists attn varchar(60); )sql"},
    {41, "Checking Table Structure for APINV.DAT...", R"sql(alter table apinv add if not exists cashsale boolean default False; )sql"},
    {42, "Checking Table Structure for GLTYPE.DAT...", R"sql(alter table gltype add if not exists shortcode varchar(2) default 'NA'; )sql"},
    {43, "Checking Table Structure for VALERROR.DAT...", R"sql(alter table valerror redefine errmsg varchar(150); )sql"},
    {44, "Checking Table Structure for INDCODE.DAT...", R"sql(alter table indcode redefine name varchar(200); )sql"},
    {45, "Checking Table Structure for BDEBTS.DAT...", R"sql(alter table bdebts add if not exists claim boolean default True, add if not exists rcvdate date; )sql"},
    {46, "Checking Table Structure for GSTSUB.DAT...", R"sql(alter table gstsub add if not exists claimcf boolean default False, add if not exists remarks memo; )sql"},
    {47, "Checking Table Structure for REPLIST.DAT...", R"sql(alter table replist add if not exists module varchar(5) default 'GL'; create index if not exists module on replist (module); )sql"},
    {48, "Checking Table Structure for CONSIGN.DAT...", R"sql(alter table consign add if not exists inuse boolean default False; )sql"},
    {49, "Checking Table Structures for EXLIMIT/EXCLAIM/EXCLAIM2.DAT...", R"sql(alter table exlimit redefine amt decimal(12,2) default 1.00; alter table exclaim add if not exists posted boolean default False, add if not exists payglrecno integer, add if not exists paytype varchar(2) default 'PV', add if not exists valerror varchar(50),  add if not exists gltranrecno integer default 0, redefine amt decimal(12,2) default 0.00; alter table exclaim2 add if not exists taxamt decimal(12,2) default 0.00, add if not exists taxrecno integer, add if not exists valerror varchar(50), redefine amt decimal(12,2) default 1.00; )sql"},
};

// The preferences columns an older directory may lack, added with the type and default of the
// current layout ("name%d:first:last" stands for a numbered run of columns).
constexpr const char* kPreferColumns[] = {
    "coepfno", "cosocsono", "coitaxno", "cohphone", "cogstno", "comaxpcb", "comaxpcbrate",
    "coresidrate", "coeeepf", "coerepf", "coepfmax", "mcleave1", "mcleave2", "mcleave3",
    "anleave1", "anleave2", "anleave3", "uplvedate1", "uplvedate2", "payprocym", "cnposition",
    "cnbranch", "cnicno", "irdadd%d:1:7", "pcbpayamt%d:1:12", "pcbpayrct%d:1:12", "conature",
    "coyearend", "coassessno", "epfdataexp", "epfaddexp", "epfinitimp", "socdataexp", "pcbdataexp",
    "eadataexp", "usealtepf", "coeeepf2", "coerepf2", "coepfmax2", "epfformname", "y2kforepf",
    "y2kforsocso", "mergeulve", "epf4pcb", "proctype", "useepfcol", "nextwcno", "wcprefix",
    "wcsuffix", "wclpad", "nextexno", "exprefix", "exsuffix", "nextqtno", "qtprefix", "qtsuffix",
    "qtlpad", "nextpono", "poprefix", "posuffix", "polpad", "defcode4recon", "defdate1recon",
    "defdate2recon", "exlpad", "capsbs", "ask4date", "backupdir", "backuponexit", "xjinvdir",
    "lastrepdate1", "lastrepdate2", "stkcostmethod", "allownegstkqty", "rfshcost", "lastbackup",
    "gafversion", "defintaxrecno", "defouttaxrecno", "batches", "key4rep", "gafname", "gafdir",
    "rmdtext1", "rmdtext2", "rmdtext3", "emailsvr", "emailname", "emailpass", "emailport",
    "emailfrom", "emailto", "emailsubject", "emailbody", "emailpausecnt", "emailpausetime",
    "emaillog", "emailtested", "validqt4inv", "one2oneqt4inv", "validpo4apinv", "one2onepo4apinv",
    "impzkdir", "impgifile", "decplaces", "emailyes", "emailsecure", "loguser", "loglines",
    "gstrefundcf", "defsaletaxrecno", "autoassignonly", "defcashsale", "defcashpur",
    "qtydecplaces", "gstretnmonth", "rounding", "defroundingadj", "skiprep", "stmtremarks",
    "gstlock", "saprefix", "sasuffix", "salpad", "nextsano", "clearlog", "lastclosedate",
    "allowprevyrupd", "updrepdir", "arpcode%d:1:10", "postnetsales", "lastbackupdate", "tapdir",
    "flatgstrate", "srcrepdir", "agefollowmonth", "csnprefix", "csnsuffix", "csnlpad", "nextcsnno",
    "posprefix", "possuffix", "poslpad", "nextposno", "csnsaleprefix", "csnsalesuffix",
    "csnsalelpad", "nextcsnsaleno", "csnretnprefix", "csnretnsuffix", "csnretnlpad",
    "nextcsnretnno", "csncretnprefix", "csncretnsuffix", "csncretnlpad", "nextcsncretnno",
    "csncsaleprefix", "csncsalesuffix", "csncsalelpad", "nextcsncsaleno", "csnsaledate",
    "csnretndate", "csncrctdate", "csncretndate", "csncsaledate", "defmsic", "ordprefix",
    "ordsuffix", "ordnextno", "ordlpad", "showreset", "rmdrefresh", "barcodetype", "cocode",
    "cotin", "coicno", "copassportno", "cosstno", "cotourtaxregnno", "comsicrecno", "cobusidesc",
    "coeinv",
};

// Defaults that differ from the current layout where the upgrade adds the column.
struct TDefaultOverride {
  // Must match the layout's column name exactly. An entry for a column that is not in
  // kPreferColumns has no effect, since the overrides are only consulted while a clause for that
  // column is built.
  const char* Column;
  // Written without SQL quotes, which AddColumnClause puts around the values of string columns.
  const char* Default;  // null: no default
};
// These values apply only when the upgrade adds the column. A directory that already has coyearend
// keeps its definition and its data, because the clause is an "add if not exists"; one that lacks
// it gets the default 2009.
constexpr TDefaultOverride kPreferDefaults[] = {
    {"coyearend", "2009"},
    {"wcprefix", "WC"},
    {"exprefix", "EX"},
    {"gafversion", "GAFv2.0"},
    {"emailsubject", "Statement Of Accounts For [coname] From [daterange]"},
    {"validqt4inv", "True"},
    {"validpo4apinv", "True"},
    {"autoassignonly", "False"},
    {"rounding", "False"},
    {"saprefix", nullptr},
};

// "add if not exists <column> <type> [default <value>]" for one column of the current layout.
std::string AddColumnClause(const FieldDef& field) {
  // The type comes from the layout, so a changed type there reaches this statement without an edit
  // here. It does not change columns a directory already has.
  std::string clause = "add if not exists " + std::string(field.Name) + " " + std::string(SqlTypeName(field.Kind));
  // Only strings carry a length in their type: a field of size 10 gives varchar(10). For other
  // kinds except Bcd, Size is not written at all.
  if (field.Kind == FieldKind::String) clause += "(" + std::to_string(field.Size) + ")";
  // For a Bcd field Size is the number of decimals, while the precision is fixed at 12: size 2
  // gives (12,2) and size 4 gives (12,4).
  if (field.Kind == FieldKind::Bcd) clause += "(12," + std::to_string(field.Size) + ")";
  // Starts from the layout's own default; an empty text means that the clause gets no default
  // part.
  std::string value = company::DefaultValue(field);
  // An override replaces the layout's default, and a null one clears it. So saprefix ends as "add
  // if not exists saprefix varchar(10)" with nothing after it, even if the layout has a default.
  for (const auto& o : kPreferDefaults)
    if (field.Name == o.Column) value = o.Default != nullptr ? o.Default : "";
  // String values need quotes, so WC becomes 'WC', while numbers and booleans such as 2009 or True
  // go in bare. As empty means no default here, a default of an empty string cannot be expressed
  // this way.
  if (!value.empty()) clause += " default " + (field.Kind == FieldKind::String ? QuotedStr(value) : value);
  return clause;
}

// Turns the table of names into the full list by expanding the numbered runs. The order of the
// table is kept, and with it the order in which missing columns are added.
std::vector<std::string> PreferColumnNames() {
  std::vector<std::string> names;
  for (const std::string entry : kPreferColumns) {
    // A colon is what marks a run. Plain column names contain none and are taken over unchanged.
    const size_t colon = entry.find(':');
    if (colon == std::string::npos) {
      names.push_back(entry);
      continue;
    }
    // Everything before the percent sign is the stem; the "%d" itself is only a marker and is
    // never formatted. "irdadd%d:1:7" gives the stem irdadd.
    const std::string stem = entry.substr(0, entry.find('%'));
    // The second colon separates the two bounds. For "pcbpayamt%d:1:12" the text between the
    // colons is 1 and the rest is 12. With the second colon forgotten, the search finds nothing,
    // colon2 + 1 wraps to 0 and std::stoi throws on the whole entry, so such a slip does not pass
    // unnoticed.
    const size_t colon2 = entry.find(':', colon + 1);
    const int first = std::stoi(entry.substr(colon + 1, colon2 - colon - 1));
    const int last = std::stoi(entry.substr(colon2 + 1));
    // The last number is included: 1 to 7 gives irdadd1 up to irdadd7.
    for (int k = first; k <= last; ++k) names.push_back(stem + std::to_string(k));
  }
  return names;
}

// Joins one add clause per listed column into a single alter table. Names come from
// kPreferColumns, while types and defaults come from the company schema, apart from the overrides.
// The two lists must agree, or building the statement throws.
std::string PreferStatement() {
  const company::TableDef* prefer = company::FindCompanyTable("prefer");
  // Both errors in this function are programming mistakes, not faults of a company directory. They
  // arise while the list of steps is being built, so before UpgradeActions has returned a single
  // step to run.
  if (prefer == nullptr) throw std::logic_error("The company schema has no prefer table");
  std::string text = "alter table prefer ";
  // Searches the whole layout for each name. That is slow in theory, but both lists are short and
  // this runs once per built list.
  for (const std::string& name : PreferColumnNames()) {
    const FieldDef* field = nullptr;
    for (const FieldDef& f : prefer->Fields)
      if (f.Name == name) field = &f;
    // A name the layout lacks stops the build. Skipping it instead would leave upgraded
    // directories without a column, with nothing to show for it.
    if (field == nullptr) throw std::logic_error("The preferences layout has no column " + name);
    // The comma after each clause is always right, because the fixed redefine added at the end
    // follows the last one.
    text += AddColumnClause(*field) + ", ";
  }
  // Closes the list of clauses and widens conumber in directories that already have it. If this
  // clause is ever removed, the last comma of the loop has to go as well.
  return text + "redefine conumber varchar(30); ";
}

// The first of the two alter statements for stokdat. It must run before the one from
// StockStatementRedefine, which names the lot and cost columns and would otherwise refer to
// columns an older directory does not have.
std::string StockStatementAdd() {
  std::string text =
      "alter table stokdat add if not exists taxrecno integer, add if not exists supp1recno integer, add if not "
      "exists supp2recno integer, add if not exists salerecno integer default 0, add if not exists purrecno "
      "integer default 0, add if not exists salerecno integer default 0, add if not exists purrecno integer "
      "default 0, add if not exists purtaxrecno integer, add if not exists valerror varchar(50), add if not "
      "exists rfshcost boolean default False, add if not exists msrp decimal(12,2) default 1.00, add if not "
      "exists iscsnc boolean default False, add if not exists catrecno integer default 0, add if not exists "
      "hide boolean default False, add if not exists qtycount decimal(12,4) default 0.00, add if not exists "
      "gibaseprice decimal(12,4) default 0.0000, add if not exists gibaseprice1 decimal(12,4) default 0.0000, "
      "add if not exists gibaseprice2 decimal(12,4) default 0.0000, add if not exists gibaseprice3 "
      "decimal(12,4) default 0.0000, add if not exists gibaseprice4 decimal(12,4) default 0.0000, add if not "
      "exists gibaseprice5 decimal(12,4) default 0.0000, add if not exists classifyrecno integer default 0, add "
      "if not exists valstkeinv varchar(3) default 'No', add if not exists isrm boolean default False, add if "
      "not exists umstyperecno integer default 0, ";
  // Generates lot1 to lot10, and the next loop cost1 to cost10, with four decimals.
  // StockStatementRedefine repeats the same ranges and type, so a change to either belongs in both
  // functions.
  for (int k = 1; k <= 10; ++k) text += " add if not exists lot" + std::to_string(k) + " decimal(12,4) default 0.0000, ";
  for (int k = 1; k <= 10; ++k) text += " add if not exists cost" + std::to_string(k) + " decimal(12,4) default 0.0000, ";
  return text;
}

// Brings columns that older directories hold in another format to decimal(12,4). For the lot and
// cost columns just added this gives the definition they already have, so new and old directories
// end alike.
std::string StockStatementRedefine() {
  std::string text =
      "alter table stokdat redefine baseprice decimal(12,4) default 0.0000, redefine lastcost decimal(12,4) "
      "default 0.0000, redefine stdcost decimal(12,4) default 0.0000, redefine avgcost decimal(12,4) default "
      "0.0000, redefine reorder decimal(12,4) default 0.0000, redefine minimum decimal(12,4) default 0.0000, "
      "redefine maximum decimal(12,4) default 0.0000, redefine qtyonhand decimal(12,4) default 0.0000, ";
  // Covers baseprice1 to baseprice5; baseprice without a number is in the fixed text above.
  for (int k = 1; k <= 5; ++k) text += " redefine baseprice" + std::to_string(k) + " decimal(12,4) default 0.0000, ";
  for (int k = 1; k <= 10; ++k) {
    text += " redefine cost" + std::to_string(k) + " decimal(12,4) default 0.0000, redefine lot" + std::to_string(k) +
            " decimal(12,4) default 0.0000";
    // The last pair gets no comma, so the text ends with a complete clause: cost10 and lot10 close
    // the statement.
    if (k != 10) text += ", ";
  }
  return text;
}

// Builds one text for a document line table: a common set of columns, extras for certain tables,
// the redefinitions, then the indexes. The table is chosen by its exact lower-case name. An
// unknown name would get only the common part, without an error. The optional parts end with a
// comma because the redefinitions always follow them.
std::string LineTableStatement(const std::string& t) {
  std::string text = "alter table " + t + " add if not exists invno varchar(20), add if not exists invdate date, add if not exists remarks varchar(50), ";
  // Only apinv2 gets the import and foreign currency columns. salesdet gets the same five in fixed
  // step 10, so keep the two definitions in line.
  if (t == "apinv2")
    text += " add if not exists impdeclform varchar(30), add if not exists cntryrecno integer default 0, add if not "
            "exists currecno integer default 0, add if not exists fxamtexgst float default 0.00000, add if not "
            "exists fxamtgst float default 0.00000, ";
  // The three creditor-side tables share mancalc; porder2 gets the same column in fixed step 25.
  if (t == "apinv2" || t == "apcn2" || t == "apdn2") text += " add if not exists mancalc boolean default False, ";
  if (t == "arcn2") text += " add if not exists csnrecno integer default 0, ";
  // These three apply to the five tables alike. No comma follows, because either the apinv2 part
  // below supplies its own or the statement ends here.
  text += "redefine adddesc memo, redefine unitp decimal(12,4) default 0.0000, redefine qty decimal(12,4) default 0.0000";
  // The column was only added if missing, so a directory that had it with another length is
  // brought to 30 here.
  if (t == "apinv2") text += ", redefine impdeclform varchar(30)";
  // Ends the alter table. The index statements that may follow are separate statements in the same
  // text and need the new columns to be in place.
  text += "; ";
  // The four note tables get an index on invno; apinv2 gets the column without one.
  if (t == "arcn2" || t == "ardn2" || t == "apcn2" || t == "apdn2")
    text += "create index if not exists invno on " + t + " (invno); ";
  // Relies on the column added for the same table above. For arcn2 the full order is therefore:
  // add invno and csnrecno, redefine, index invno, index csnrecno.
  if (t == "arcn2") text += "create index if not exists csnrecno on " + t + " (csnrecno); ";
  return text;
}

// Adds pono to a document header table and, for four of the six tables it is called with, the two
// columns siguserrecno and attn. Here the optional part starts with its comma, so the text is
// complete with or without it: apcn gives "alter table apcn add if not exists pono varchar(30); ".
std::string HeaderTableStatement(const std::string& t) {
  std::string text = "alter table " + t + " add if not exists pono varchar(30)";
  if (t == "sales" || t == "arcn" || t == "ardn" || t == "apdn")
    text += ", add if not exists siguserrecno integer default 0, add if not exists attn varchar(60)";
  return text + "; ";
}

// Changes only the letters a to z, whatever the locale, and leaves digits alone: arcn2 becomes
// ARCN2. It works on its own copy, so the caller's text is untouched.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Appends the fixed step with this number as a single execution. The place in the final list
// follows from the order of the calls in UpgradeActions, not from the order of the table.
void AddFixed(std::vector<TUpgradeAction>& steps, int number) {
  for (const auto& s : kFixedSteps)
    if (s.Number == number) {
      steps.push_back({TUpgradeAction::Kind::Sql, s.Progress, {s.Statements}, {}});
      return;
    }
  // A number without an entry stops the build of the list. The loops in UpgradeActions run over
  // whole ranges, so a removed or renumbered entry shows up here instead of being left out
  // silently.
  throw std::logic_error("No upgrade step " + std::to_string(number));
}

}  // namespace

// Builds the complete list in running order and executes nothing. Sql entries carry a progress
// text and their executions. The LedgerIndex and PrimaryMove entries have neither and name a table
// in the last member instead. The list has 64 entries, five of them without statements. The tests
// expect the preferences first, APDN next to last and EMAILLOG last, and they stop the upgrade at
// fixed positions, so inserting a step can require changes there.
std::vector<TUpgradeAction> UpgradeActions() {
  using K = TUpgradeAction::Kind;
  std::vector<TUpgradeAction> steps;
  // Two executions in a fixed order: the first adds lastbackupdate where it is missing, the second
  // gives it the type timestamp. Swapped, the redefinition would name a column that an old
  // directory does not have yet.
  steps.push_back({K::Sql, "Checking Table Structure for PREFER.DAT ....",
                   {PreferStatement(), "alter table prefer redefine lastbackupdate timestamp "}, {}});
  // Stops at 5 because number 6 has no fixed entry; the block below builds that step from a list
  // of tables.
  for (int n = 2; n <= 5; ++n) AddFixed(steps, n);
  {
    TUpgradeAction a{K::Sql, "Checking Table Structure for ARCNINV.DAT...", {}, {}};
    std::string text;
    for (const char* t : {"arcninv", "ardninv", "apcninv", "apdninv"})
      text += std::string("alter table ") + t +
              " add if not exists invdate date, add if not exists invamt decimal(12,2) default 0.00, redefine amt "
              "decimal(12,2) default 0.00; ";
    // The four alter statements form one execution under one progress text, so the status line
    // does not change between the tables.
    a.Executions.push_back(text);
    steps.push_back(a);
  }
  for (int n = 7; n <= 11; ++n) AddFixed(steps, n);
  // Two executions, since the index is on corecno, which the first one may have just added.
  steps.push_back({K::Sql, "Checking Table Structure for COLIST.DAT...",
                   {"alter table colist add if not exists hide boolean default False, add if not exists corecno "
                    "integer default 0, add if not exists error boolean default False; ",
                    "create index if not exists corecno on colist (corecno); "},
                   {}});
  AddFixed(steps, 13);
  // The ledger steps come after step 13, which adds batchno to both ledgers. They have no
  // statement text because the index is only rebuilt when it is missing, a decision that plain SQL
  // text here does not express.
  steps.push_back({K::LedgerIndex, "", {}, "arledger"});
  steps.push_back({K::LedgerIndex, "", {}, "apledger"});
  AddFixed(steps, 16);
  // Adds the two columns before the table's primary index is moved by the loop below, so the move
  // works on the new layout of mdaccess.
  steps.push_back({K::Sql, "Checking field structures for MDACCESS.DAT...",
                   {"alter table mdaccess add if not exists proc boolean default True, add if not exists web "
                    "boolean default False; "},
                   {}});
  // The same kind of step for three tables. By now prefer and mdaccess have their new columns,
  // while stokdat is moved first and altered in the next step. A directory whose index is already
  // on record is left alone, which is what allows a second run.
  for (const char* t : {"mdaccess", "stokdat", "prefer"}) steps.push_back({K::PrimaryMove, "", {}, t});
  // Three executions whose order counts: the columns, then the indexes on iscsnc, catrecno and
  // hide, which the first one adds, then the redefinitions. barcode is not among the added
  // columns, so its index expects a stokdat that already has it.
  steps.push_back({K::Sql, "Checking field structures for STOKDAT.DAT...",
                   {StockStatementAdd(),
                    "create index if not exists iscsnc on stokdat (iscsnc); create index if not exists catrecno on "
                    "stokdat (catrecno); create index if not exists hide on stokdat (hide); create index if not "
                    "exists barcode on stokdat (barcode);",
                    StockStatementRedefine()},
                   {}});
  // The rest of the fixed steps without a gap. A new fixed step numbered 50 needs this bound
  // raised, or it is never run.
  for (int n = 20; n <= 49; ++n) AddFixed(steps, n);
  // The payment types take the code of the e-invoice payment mode of the same name. Only rows that
  // match are changed, and a code made from the record number is never cut short.
  steps.push_back({K::Sql, "Updating payment type records from LHDN...",
                   {"update paytype a set a.code=b.code from paytype a inner join payeinv b on "
                    "(lower(a.name)=lower(b.name)); ",
                    "update paytype set code='X'+cast(record as varchar(9)) where (code='') or (code is null); ",
                    "insert into paytype (code, name, ccard) select code, name, ccard from payeinv where not code "
                    "in (select code from paytype); "},
                   {}});
  // One step per table, so the progress text names the table being altered, for example ARCN2.DAT.
  // The invoice lines of sales are not here because they are in salesdet, fixed step 10.
  for (const char* t : {"arcn2", "ardn2", "apinv2", "apcn2", "apdn2"})
    steps.push_back({K::Sql, "Checking Table Structure for " + Upper(t) + ".DAT...", {LineTableStatement(t)}, {}});
  // sales and apinv were altered by earlier steps too; these add further columns, and "if not
  // exists" keeps the repetition harmless. New tables should not simply go at the end, as the
  // tests expect apdn to be the last one here.
  for (const char* t : {"sales", "arcn", "ardn", "apinv", "apcn", "apdn"})
    steps.push_back({K::Sql, "Checking Table Structure for " + Upper(t) + ".DAT...", {HeaderTableStatement(t)}, {}});
  // The log of e-mailed documents names the party's side: debit notes go to both.
  steps.push_back({K::Sql, "Checking Table Structure for EMAILLOG.DAT...",
                   {"alter table emaillog add if not exists creditor boolean default False; "}, {}});
  return steps;
}

}  // namespace tb
