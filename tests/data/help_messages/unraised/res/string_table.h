/* Names string ids 210 to 212 of kStrings; 219 has no name here, and filter.cpp writes it as
   MessageId{219}. */
enum StringId : unsigned {
    IDS_LOOP_FILTER_ERROR = 210,
    IDS_ZERO_LOOP_GAIN = 211,
    IDS_INTERNAL_ERROR = 212,
};
