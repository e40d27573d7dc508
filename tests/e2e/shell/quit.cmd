quit extra
