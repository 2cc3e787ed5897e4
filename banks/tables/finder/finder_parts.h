#pragma once
// The parts of the table finder, one for each kind of table. FindTables
// runs them in the order of TableParts(); a part may read what the parts
// before it found (the icon tables have an entry per Pokemon picture). A
// new kind of table is a new part and a new line there.

#include <span>

#include "banks/tables/bank_description.h"
#include "banks/tables/finder/finder_scan.h"

namespace pelloran::finder {

using TablePart = void (*)(TableSearch& search, const RomScan& scan);

// The eight picture and palette tables, and the uncompressed trainer backs.
void FindPictureTables(TableSearch& search, const RomScan& scan);
// The icons, their palette numbers and palettes, and the footprints.
void FindIconTables(TableSearch& search, const RomScan& scan);
// The overworld sprites' graphics ids and their palettes.
void FindOverworldTables(TableSearch& search, const RomScan& scan);

// The names table, through the word of the game that points at it.
void FindNameTables(TableSearch& search, const RomScan& scan);

std::span<const TablePart> TableParts();

// The bank whose picture table a record keeps under that key, and the bytes
// of one of its pictures at the bank's size.
const BankDescription& BankOfTable(std::int32_t RomRecord::*gfx);
std::uint32_t PictureBytes(const BankDescription& bank);

}  // namespace pelloran::finder
