#pragma once

namespace qv::ties {

// RDB$DEPENDENCIES' codes for the kind of object that depends, or is
// depended on (RDB$DEPENDENT_TYPE, RDB$DEPENDED_ON_TYPE); a column is its
// table's, with the field named. A doubt names its object by them too.
inline constexpr int tableObject = 0;
inline constexpr int viewObject = 1;
inline constexpr int triggerObject = 2;
inline constexpr int computedColumnObject = 3;
inline constexpr int procedureObject = 5;
inline constexpr int generatorObject = 14;
inline constexpr int functionObject = 15;
inline constexpr int packageHeaderObject = 18;
inline constexpr int packageBodyObject = 19;

}  // namespace qv::ties
